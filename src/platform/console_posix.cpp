#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

// POSIX streams never translate line ends.
void use_byte_exact_console() {}

// /dev/null opened for reading: a write to it fails with EBADF, as one to
// the closed descriptor would. Opens take the lowest free number, so each
// open fills the first gap.
void hold_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}
