/*
 * Copies a name byte by byte, passing printable bytes through and escaping control bytes, with
 * errno saved on entry and put back at the end.
 */
#include "names/printable_name.h"

#include <cerrno>

std::string printable_name(std::string_view name) {
  const int error = errno;  // the allocation below may change it
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += '\\';
      // The byte's bits split two, three and three: 0x1B gives 0, 3 and 3.
      shown += static_cast<char>('0' + (byte >> 6));
      shown += static_cast<char>('0' + ((byte >> 3) & 7));
      shown += static_cast<char>('0' + (byte & 7));
    }
  }
  errno = error;
  return shown;
}
