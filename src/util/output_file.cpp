#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/run_report.h"

int open_output(const std::string& path, const file_identity& archive, output_role role,
                const std::string& name_told, const existing_file_hook& settle, int* fd) {
  *fd = -1;
  const char* name = path.c_str();  // a stored name ends at its first NUL byte
  const output_open_result open = open_output_file(name, archive, settle);
  if (open.outcome == output_open_outcome::opened) {
    *fd = open.fd;
    return status_ok;
  }
  if (open.outcome == output_open_outcome::stopped) return status_failed;
  // A line is printed only once every earlier write is known to have
  // succeeded; a failed one is the run's end instead.
  const int error = errno;
  if (settle.proceed != nullptr && !settle.proceed(settle.context)) return status_failed;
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
  return report_run_end("Could not open %s (%s)\n", name, std::strerror(error));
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

int report_write_failure(const std::string& path, int error) {
  return report_run_end("Could not write %s (%s)\n", path.c_str(), std::strerror(error));
}

int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const file_identity& archive, output_role role, const std::string& name_told) {
  int fd = -1;
  const int opened = open_output(path, archive, role, name_told, {}, &fd);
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
