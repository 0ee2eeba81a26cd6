#include "names/path_safety.h"

// Every name is a file name here; devices live under /dev, which an absolute
// path or ".." would be needed to reach.
bool names_a_device(std::string_view) { return false; }
