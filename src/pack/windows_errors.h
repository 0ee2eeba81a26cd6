#pragma once
// The runtime's errno for the few Windows errors the packer's walk, its
// opens of the files found and the staged archive's rename meet, so that
// their lines name the reasons the runtime's own calls give. Windows only:
// windows_errors_win32.cpp.

// ENOENT for a missing file, folder or bad name, EACCES for a denied or
// shared one, ENOTDIR for a file where a folder was wanted, EIO otherwise.
int errno_of_windows_error(unsigned long error);
