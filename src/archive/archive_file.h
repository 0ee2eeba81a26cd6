#pragma once
// The open archive: its path as given, its descriptor and its size.

#include <cstdint>

struct archive_file {
  const char* path = nullptr;
  int fd = -1;
  std::uint64_t size = 0;
};

// The number of bytes a file of file_size bytes holds from offset on, at
// most count, so that no block is ever sized by a length the archive
// cannot back.
std::uint32_t bytes_held(std::uint64_t file_size, std::uint64_t offset, std::uint32_t count);
inline std::uint32_t bytes_held(const archive_file& archive, std::uint64_t offset,
                                std::uint32_t count) {
  return bytes_held(archive.size, offset, count);
}
