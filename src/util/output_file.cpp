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

}  // namespace

int report_open_failure(const std::string& path, int error) {
  return report_run_end("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

int report_write_failure(const std::string& path, int error) {
  return report_run_end("Could not write %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

int open_output(const std::string& path, const kept_files& keep, output_role role,
                const std::string& name, const existing_file_hook& settle, int* fd) {
  *fd = -1;
  const char* opened_name = path.c_str();  // a stored name ends at its first NUL byte
  const output_open_result open = open_output_file(opened_name, keep, settle);
  if (open.outcome == output_open_outcome::opened) {
    *fd = open.fd;
    return status_ok;
  }
  if (open.outcome == output_open_outcome::stopped) return status_failed;
  // A line is printed only once every earlier write is known to have
  // succeeded; a failed one is the run's end instead.
  const int error = errno;
  if (settle.proceed != nullptr && !settle.proceed(settle.context)) return status_failed;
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
  return report_open_failure(path, error);
}

bool write_parts(int fd, std::span<const byte_span> parts, std::uint64_t skip,
                 std::uint64_t* written) {
  *written = skip;
  for (byte_span part : parts) {
    if (skip >= part.size()) {
      skip -= part.size();
      continue;
    }
    const byte_span rest = part.subspan(static_cast<std::size_t>(skip));
    skip = 0;
    std::size_t done = 0;
    const bool whole = write_all(fd, rest.data(), rest.size(), &done);
    *written += done;
    if (!whole) return false;
  }
  return true;
}

int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const kept_files& keep, output_role role, const std::string& name) {
  int fd = -1;
  const int opened = open_output(path, keep, role, name, {}, &fd);
  if (fd < 0) return opened;
  std::uint64_t written = 0;
  if (!write_parts(fd, parts, 0, &written)) {
    const int error = errno;
    close_file(fd);
    return report_write_failure(path, error);
  }
  if (!close_file(fd)) return report_write_failure(path, errno);
  return status_ok;
}
