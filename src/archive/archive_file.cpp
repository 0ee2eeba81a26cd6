#include "archive/archive_file.h"

#include <algorithm>

std::uint32_t bytes_held(const archive_file& archive, std::uint64_t offset, std::uint32_t count) {
  if (offset >= archive.size) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, archive.size - offset));
}
