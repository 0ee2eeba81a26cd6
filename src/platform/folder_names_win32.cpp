#include "platform/folder_names.h"

#include <cerrno>

bool separates_folders(char c) { return c == '/' || c == '\\'; }

char folder_separator() { return '\\'; }

// One line in the command prompt; "eol=|" since a folder may begin with
// ";", the default end-of-line mark.
const char* make_folders_recipe() {
  return "Every folder an archive needs, created before it is unpacked (one line in\n"
         "the command prompt; in a .bat file write %%d for %d):\n"
         "  for /f \"eol=| delims=\" %d in ('dunmarrow-list.exe --folders game.dat') do "
         "@if not exist \"%d\\\" mkdir \"%d\"\n";
}

// The runtime's _open: no file for an empty path; a path naming "." or
// ending in a separator is refused as a folder is.
int never_a_file_error(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (path.empty()) return ENOENT;
  const std::string_view last = path.substr(path.find_last_of("/\\") + 1);
  if (last.empty() || last == ".") return EACCES;
  return 0;
}
