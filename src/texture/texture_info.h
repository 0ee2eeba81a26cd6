#pragma once
// What texture recognition learns about a PHYR container, and the fixed
// distances at which the container keeps its fields. The container's own
// structure is not parsed: everything is found relative to the format tag,
// except the DXT body length, which sits at a fixed offset from the start.

#include <cstdint>

enum class texture_kind { dxt1, dxt5, argb8 };

struct texture_info {
  texture_kind kind = texture_kind::dxt1;
  std::uint32_t tag_offset = 0;  // offset of the tag's first byte in the buffer
  std::uint32_t width = 0;       // big-endian at tag_offset - 143
  std::uint32_t height = 0;      // big-endian at tag_offset - 139
};

// All numbers in a container are unsigned 32-bit big-endian.
constexpr std::uint32_t phyr_body_length_offset = 72;  // DXT block data length
constexpr std::uint32_t phyr_width_before_tag = 143;
constexpr std::uint32_t phyr_height_before_tag = 139;
constexpr std::uint32_t phyr_swizzle_mark_before_tag = 91;
constexpr std::uint32_t phyr_dxt_data_after_tag = 42;    // 4 tag bytes + 38
constexpr std::uint32_t phyr_argb8_data_after_tag = 43;  // 5 tag bytes + 38

// The swizzle_mark value (bytes 00 01 85 29) that marks ARGB8 pixels as laid
// out in the PS3 swizzled order; any other value means linear rows.
constexpr std::uint32_t phyr_swizzled_mark = 0x00018529;
