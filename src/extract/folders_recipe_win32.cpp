#include "extract/folders_recipe.h"

// One line in the command prompt; "eol=|" since a folder may begin with
// ";", the default end-of-line mark.
const char* make_folders_recipe() {
  return "Every folder an archive needs, created before it is unpacked (one line in\n"
         "the command prompt; in a .bat file write %%d for %d):\n"
         "  for /f \"eol=| delims=\" %d in ('dunmarrow-list.exe --folders game.dat') do "
         "@if not exist \"%d\\\" mkdir \"%d\"\n";
}
