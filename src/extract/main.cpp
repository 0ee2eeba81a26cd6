// dunmarrow: unpacks the one archive it is given into the current folder.
#include "archive/startup.h"
#include "extract/extract.h"

int main(int argc, char** argv) {
  start_up();
  return run_extraction(argc, argv);
}
