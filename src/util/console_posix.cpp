#include "util/console.h"

// POSIX streams never translate line ends.
void use_byte_exact_console() {}
