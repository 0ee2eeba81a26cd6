#include "files/composed_file.h"

std::vector<file_part> parts_of(std::span<const byte_span> spans) {
  std::vector<file_part> parts;
  parts.reserve(spans.size());
  for (byte_span span : spans) parts.push_back(file_part{nullptr, span, {}});
  return parts;
}
