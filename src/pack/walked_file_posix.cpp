/*
 * Opens first and then questions the descriptor, so the identity compared belongs to the very file
 * that will be read, whatever happens to the name.
 */
#include "pack/walked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

int open_walked_file(const std::string& path, const file_identity& seen, bool* replaced) {
  *replaced = false;
  // O_NONBLOCK: a FIFO put at the name must not make the open wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *replaced = errno == ELOOP;
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    // close may set errno, and the caller words its line from the reason fstat gave.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  const file_identity found{true, static_cast<std::uint64_t>(opened.st_dev),
                            static_cast<std::uint64_t>(opened.st_ino)};
  if (!S_ISREG(opened.st_mode) || (seen.known && !same_file(found, seen))) {
    ::close(fd);
    *replaced = true;
    return -1;
  }
  return fd;
}
