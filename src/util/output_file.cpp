#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/run_report.h"

void write_output_file(const std::string& path,
                       std::initializer_list<std::span<const std::uint8_t>> parts) {
  const char* name = path.c_str();  // a stored name ends at its first NUL byte
  int fd = create_output_file(name);
  if (fd < 0) end_run("Could not open %s (%s)\n", name, std::strerror(errno));
  for (std::span<const std::uint8_t> part : parts) {
    if (part.empty()) continue;
    if (!write_all(fd, part.data(), part.size())) {
      int error = errno;
      close_file(fd);
      end_run("Could not write %s (%s)\n", name, std::strerror(error));
    }
  }
  if (!close_file(fd)) end_run("Could not write %s (%s)\n", name, std::strerror(errno));
}
