#include "platform/folder_names.h"

#include <cerrno>

bool separates_folders(char c) { return c == '/'; }

char folder_separator() { return '/'; }

// open(2) with O_CREAT: nothing to create for an empty path; a path ending
// in "/" or naming "." is a folder (for "." the open first meets EEXIST and
// the look then finds the folder).
int never_a_file_error(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (path.empty()) return ENOENT;
  const std::string_view last = path.substr(path.find_last_of('/') + 1);
  if (last.empty() || last == ".") return EISDIR;
  return 0;
}
