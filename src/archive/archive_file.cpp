/*
 * Clamps a byte count to the file's end; the early return keeps the subtraction from wrapping.
 */
#include "archive/archive_file.h"

#include <algorithm>

std::uint32_t bytes_held(std::uint64_t file_size, std::uint64_t offset, std::uint32_t count) {
  if (offset >= file_size) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, file_size - offset));
}
