#include "platform/folder_names.h"

#include <cerrno>

bool separates_folders(char c) { return c == '/' || c == '\\'; }

char folder_separator() { return '\\'; }

// The runtime's _open: no file for an empty path; a path naming "." or
// ending in a separator is refused as a folder is.
int never_a_file_error(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (path.empty()) return ENOENT;
  const std::string_view last = path.substr(path.find_last_of("/\\") + 1);
  if (last.empty() || last == ".") return EACCES;
  return 0;
}
