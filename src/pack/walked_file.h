#pragma once
// Opening a file the plan found, for reading, so that what is read is the
// file that was looked at: a symbolic link standing at its name by then is
// not followed, and what is opened must be a regular file, the one seen
// where the platform knows who it is (POSIX: its device and inode). A
// length that changed is left to the reads (prepare_pack_entry.h). Platform
// files: walked_file_posix.cpp, walked_file_win32.cpp.

#include <string>

#include "files/file_io.h"

// A descriptor open for reading on the file, or -1: *replaced then says
// whether something else stands at the name (a link, a folder, a FIFO, a
// device, another file), else errno says why it could not be opened.
int open_walked_file(const std::string& path, const file_identity& seen, bool* replaced);

// The line that ends the run when open_walked_file failed:
// "Refusing NAME: it was replaced after it was found" or
// "Could not open NAME (reason)".
std::string walked_file_failure(const std::string& path, bool replaced);
