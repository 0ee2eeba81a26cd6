#include "names/path_safety.h"

#include <cctype>

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Windows hands these names to a device in every folder: an entry called
// "nul" or "aux.txt" would vanish without a trace, and "com1" or "lpt1"
// would go to a port. The device part ends at the first dot or colon, and
// trailing spaces before it do not count.
bool names_a_device(std::string_view component) {
  std::size_t end = component.find_first_of(".:");
  std::string_view stem = component.substr(0, end);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (same_letters(stem, device)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    std::string_view port = stem.substr(0, 3);
    if (same_letters(port, "COM") || same_letters(port, "LPT")) return true;
  }
  return false;
}
