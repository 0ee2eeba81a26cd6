#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <cstdio>

// The runtime opens both in text mode, which turns "\n" into "\r\n" on the
// way out, for the streams and for _write on their descriptors alike.
void use_byte_exact_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

// The runtime keeps descriptors 0 to 2 for the standard streams even when
// the process has no handle for them, and never hands them to a file.
void hold_closed_standard_streams() {}
