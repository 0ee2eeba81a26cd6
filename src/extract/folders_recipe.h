#pragma once
// The recipe that ends the lister's help.

// How the platform's shell creates every folder an unpack of game.dat
// needs from dunmarrow-list's --folders: an introduction ending in a colon
// and the command, indented, each line ended with a newline. POSIX: xargs
// -0 on a NUL-ended list, whatever the names hold; Windows: the command
// prompt's for /f. Platform files.
const char* make_folders_recipe();
