#include "pack/staged_output.h"

#include "util/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

constexpr int staged_names = 100;

}  // namespace

bool create_staged_output(const std::string& output, staged_output* staged) {
  for (int number = 0; number < staged_names; ++number) {
    std::string path = output + ".partial";
    // Two appends: GCC 12 at -O3 takes "." + std::to_string(number) for a
    // copy onto itself and warns (-Wrestrict), falsely.
    if (number > 0) {
      path += '.';
      path += std::to_string(number);
    }
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      staged->path = path;
      staged->fd = fd;
      return true;
    }
    if (errno != EEXIST) {
      staged->path = path;
      return false;
    }
  }
  staged->path = output + ".partial";
  errno = EEXIST;
  return false;
}

bool write_staged_at(staged_output& staged, std::uint64_t offset, const void* data,
                     std::size_t count) {
  if (::_lseeki64(staged.fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  return write_all(staged.fd, data, count);
}

bool commit_staged_output(staged_output& staged, const std::string& output) {
  const int fd = staged.fd;
  staged.fd = -1;
  if (::_close(fd) != 0) return false;
  if (MoveFileExA(staged.path.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

void discard_staged_output(staged_output& staged) {
  const int error = errno;
  if (staged.fd >= 0) ::_close(staged.fd);
  staged.fd = -1;
  ::_unlink(staged.path.c_str());
  errno = error;
}
