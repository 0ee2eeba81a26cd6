// Prints usable_processor_count() on one line, for the command-line suite:
// the count depends on the affinity the program starts with, which only a
// test that starts it can choose.

#include <cstdio>

#include "platform/console.h"
#include "platform/processor_count.h"

int main() {
  use_byte_exact_console();
  std::printf("%u\n", usable_processor_count());
  return 0;
}
