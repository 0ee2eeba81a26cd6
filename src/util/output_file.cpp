#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/run_report.h"

int put_output_file(const std::string& path, std::span<const byte_span> parts) {
  const char* name = path.c_str();  // a stored name ends at its first NUL byte
  int fd = create_output_file(name);
  if (fd < 0) return report_run_end("Could not open %s (%s)\n", name, std::strerror(errno));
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
