#pragma once
// One entry's data: a heap block and the number of bytes of it that are data.

#include <cstdint>
#include <memory>

struct entry_buffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t length = 0;
};

// A block of `size` bytes whose contents are not cleared; only the bytes that
// are later filled may be counted in `length`.
inline std::unique_ptr<std::uint8_t[]> allocate_block(std::uint32_t size) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size == 0 ? 1 : size]);
}
