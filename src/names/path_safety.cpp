#include "names/path_safety.h"

#include "names/path_names.h"

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool path_stays_inside(std::string_view path) {
  // The file system sees the path only up to its first NUL byte, so that is
  // the part judged; whatever hides behind a NUL is never opened.
  path = path.substr(0, path.find('\0'));
  if (!path.empty() && is_separator(path[0])) return false;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    if (component == ".." || names_a_device(component)) return false;
    start = end + 1;
  }
  return true;
}
