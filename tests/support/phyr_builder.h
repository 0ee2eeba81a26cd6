#pragma once
// Writes PHYR texture containers for tests, fuzz seeds, the example and the
// benchmark. Only the fields the converter reads are filled; every other byte
// is zero, so no stray tag can appear.

#include <cstdint>
#include <string>

#include "archive_builder.h"

struct phyr_texture {
  std::string tag = "DXT1";  // "DXT1", "DXT5", "ARGB8", or any bytes to place as the tag
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t swizzle_mark = 0;  // 0x00018529 marks ARGB8 pixels as swizzled
  bytes data;                      // DXT block data, or ARGB8 pixels (4 bytes each)
  std::uint32_t tag_offset = 200;  // raised to 143 when lower
  // The big-endian body length at offset 72; by default data.size().
  std::int64_t body_length = -1;
};

// The container: "PHYR", the body length at 72, width and height at
// tag - 143 and tag - 139, the mark at tag - 91, the tag, and the data at
// tag + 38 + tag length. Nothing follows the data.
bytes build_phyr(const phyr_texture& texture);

// The offset of the texture data in a container that build_phyr made.
std::uint32_t phyr_data_offset(const phyr_texture& texture);
