#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/path_safety.h"
#include "util/run_report.h"

bool output_path_allowed(const std::string& path, const char* refusal_format,
                         const std::string& refusal_name) {
  if (path_stays_inside(path)) return true;
  warn(refusal_format, refusal_name.c_str());
  return false;
}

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

void write_output_file(const std::string& path, std::initializer_list<byte_span> parts) {
  if (put_output_file(path, std::span<const byte_span>(parts.begin(), parts.size())) != status_ok) {
    leave_run(status_failed);
  }
}
