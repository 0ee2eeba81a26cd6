#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/run_report.h"

int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const file_identity& archive, output_role role, const std::string& name_told) {
  const char* name = path.c_str();  // a stored name ends at its first NUL byte
  const output_open_result open = open_output_file(name, archive);
  if (open.outcome == output_open_outcome::is_kept_file) {
    // Writing would cut the archive while it is read, so the file is
    // left out, as a refused path is.
    if (role == output_role::entry_file) {
      warn("Skipping %s: it is the archive being unpacked\n", name_told.c_str());
    } else {
      warn("Skipping texture of %s: it is the archive being unpacked\n", name_told.c_str());
    }
    return status_ok;
  }
  if (open.outcome != output_open_outcome::opened) {
    return report_run_end("Could not open %s (%s)\n", name, std::strerror(errno));
  }
  const int fd = open.fd;
  for (byte_span part : parts) {
    if (part.empty()) continue;
    if (!write_all(fd, part.data(), part.size())) {
      int error = errno;
      close_file(fd);
      return report_run_end("Could not write %s (%s)\n", name, std::strerror(error));
    }
  }
  if (!close_file(fd)) return report_run_end("Could not write %s (%s)\n", name, std::strerror(errno));
  return status_ok;
}
