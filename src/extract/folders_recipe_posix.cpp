/*
 * Returns a static string; xargs -r skips mkdir for an empty list.
 */
#include "extract/folders_recipe.h"

const char* make_folders_recipe() {
  return "Every folder an archive needs, created before it is unpacked:\n"
         "  dunmarrow-list --folders -0 game.dat | xargs -0r mkdir -p --\n";
}
