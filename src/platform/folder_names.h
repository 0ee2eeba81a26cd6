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

// The error number the platform's open gives, whatever the folder holds,
// for a path (up to its first NUL byte) that can never name a file: an
// empty one, or one whose last component is "." or empty (it ends in a
// separator). 0 for any other path. Platform files.
int never_a_file_error(std::string_view path);
