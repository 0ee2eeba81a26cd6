#include "names/path_names.h"

namespace {

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

// Calls visit(i) for the index of every byte of text that stands for itself,
// stepping over each two-byte character (a lead byte and the byte after it,
// which may look like a separator or a letter).
template <class Visit>
void for_each_single_byte(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_lead_byte(static_cast<unsigned char>(text[i]))) {
      i += 2;
      continue;
    }
    visit(i);
    ++i;
  }
}

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string strip_extension(std::string_view path) {
  // Single bytes on purpose, unlike file_name_part: the second byte of a
  // two-byte character that equals a backslash counts as a separator here,
  // so "a.b\x83\x5C" keeps its dot. path_stays_inside splits names on the
  // same single bytes, so the name judged is the name stripped.
  // PathNames.StripExtension (tests/names/path_names_test.cpp) pins this.
  std::size_t separator = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
    return std::string(path.substr(0, dot));
  }
  return std::string(path);
}

std::string file_name_part(std::string_view path) {
  std::size_t start = 0;
  for_each_single_byte(path, [&](std::size_t i) {
    if (is_separator(path[i])) start = i + 1;
  });
  return std::string(path.substr(start));
}

std::string extension_of(std::string_view path) {
  std::string name = file_name_part(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string lower_case(std::string_view text) {
  std::string result(text);
  for_each_single_byte(text, [&](std::size_t i) {
    // Only ASCII letters: the default locale's tolower changes nothing else.
    const auto c = static_cast<unsigned char>(result[i]);
    if (c >= 'A' && c <= 'Z') result[i] = static_cast<char>(c - 'A' + 'a');
  });
  return result;
}
