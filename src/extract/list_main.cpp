// dunmarrow-list: the paths an unpack of the archive would write, in the
// order it would write them, one a line (or the folders it needs).
#include "archive/startup.h"
#include "extract/extract.h"

int main(int argc, char** argv) {
  start_up();
  return run_listing(argc, argv);
}
