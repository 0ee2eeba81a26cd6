#pragma once
// The store the test builders need beyond the program's own helpers: the
// program reads 32-bit big-endian fields but never writes them.

#include <cstdint>

#include "names/byte_order.h"

inline void store_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
