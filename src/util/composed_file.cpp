/*
 * Reduces owned parts to bare views.
 */
#include "util/composed_file.h"

std::vector<byte_span> spans_of(std::span<const file_part> parts) {
  std::vector<byte_span> spans;
  spans.reserve(parts.size());
  // The view carries no owner; the parts must outlive it.
  for (const file_part& part : parts) spans.push_back(part.bytes);
  return spans;
}
