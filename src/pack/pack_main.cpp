// dunmarrow-pack: files and folders into an archive that dunmarrow unpacks
// back into the same files.
#include "archive/startup.h"
#include "pack/pack.h"

int main(int argc, char** argv) {
  start_up();
  return run_packer(argc, argv);
}
