#pragma once
// How the platform's file system reads the folders of a path.

#include <string_view>

// True when the file system takes c as a folder separator: a slash on
// POSIX, where a backslash is an ordinary byte of a name; a slash and a
// backslash on Windows.
bool separates_folders(char c);

// The separator written between the folders of a path made here: '/' on
// POSIX, '\\' on Windows, where the command prompt takes a slash for an
// option.
char folder_separator();

// How the platform's shell creates every folder an unpack of game.dat
// needs from dunmarrow-list's --folders, for the lister's help: an
// introduction ending in a colon and the command, indented, each line
// ended with a newline. POSIX: xargs -0 on a NUL-ended list, whatever
// the names hold; Windows: the command prompt's for /f.
const char* make_folders_recipe();

// The error number the platform's open gives, whatever the folder holds,
// for a path (up to its first NUL byte) that can never name a file: an
// empty one, or one whose last component is "." or empty (it ends in a
// separator). 0 for any other path. Platform files.
int never_a_file_error(std::string_view path);
