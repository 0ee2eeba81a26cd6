#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/printable_name.h"
#include "util/run_report.h"

namespace {

// Every file the door leaves alone is skipped in one wording: the name,
// then why.
void warn_skipped(output_role role, const std::string& name, const char* reason) {
  const std::string shown = printable_name(name.c_str());
  warn("Skipping %s%s: %s\n", role == output_role::texture_file ? "texture of " : "",
       shown.c_str(), reason);
}

int report_write_failure(const std::string& path, int error) {
  return report_run_end("Could not write %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

}  // namespace

int report_open_failure(const std::string& path, int error) {
  return report_run_end("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const kept_files& keep, output_role role, const std::string& name) {
  const char* opened_name = path.c_str();  // a stored name ends at its first NUL byte
  const output_open_result open = open_output_file(opened_name, keep);
  // Writing would cut the archive while it is read, or put the entry's
  // bytes into the run's own messages and those into the entry, so the
  // file is left out, as a refused path is.
  if (open.outcome == output_open_outcome::is_archive) {
    warn_skipped(role, name, "it is the archive being unpacked");
    return status_ok;
  }
  if (open.outcome == output_open_outcome::is_run_output) {
    warn_skipped(role, name, "it is where this run's output goes");
    return status_ok;
  }
  if (open.outcome != output_open_outcome::opened) return report_open_failure(path, errno);
  const int fd = open.fd;
  for (byte_span part : parts) {
    if (part.empty()) continue;
    if (!write_all(fd, part.data(), part.size())) {
      const int error = errno;
      close_file(fd);
      return report_write_failure(path, error);
    }
  }
  if (!close_file(fd)) return report_write_failure(path, errno);
  return status_ok;
}
