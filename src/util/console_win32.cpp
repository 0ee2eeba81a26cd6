#include "util/console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

// The runtime opens both in text mode, which turns "\n" into "\r\n" on the
// way out, for the streams and for _write on their descriptors alike.
void use_byte_exact_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}
