#pragma once
// A second, independent walk of the PS3 order for the tests and the fuzz
// target: the plain two-step form (unswizzle in place through a scratch
// block, the rows coming out last row first; then a flip) against which
// the program's one-pass unswizzle_ps3 is held.

#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

inline void unswizzle_block(const std::uint8_t* source, std::uint8_t* scratch,
                            std::uint32_t& source_index, std::uint32_t block_offset,
                            std::uint32_t block_width, std::uint32_t block_height,
                            std::uint32_t row_stride, std::uint32_t& diagnostics) {
  if (block_width == 0 || block_height == 0) {
    ++diagnostics;
    return;
  }
  if (block_width == 2 && block_height == 2) {
    // The leaf: the first two source pixels form the block's second row.
    std::memcpy(scratch + std::size_t{block_offset + row_stride} * 4,
                source + std::size_t{source_index} * 4, 8);
    std::memcpy(scratch + std::size_t{block_offset} * 4, source + std::size_t{source_index + 2} * 4,
                8);
    source_index += 4;
    return;
  }
  const std::uint32_t hw = block_width / 2;
  const std::uint32_t hh = block_height / 2;
  const std::uint32_t lower = block_offset + hh * row_stride;
  unswizzle_block(source, scratch, source_index, lower, hw, hh, row_stride, diagnostics);
  unswizzle_block(source, scratch, source_index, lower + hw, hw, hh, row_stride, diagnostics);
  unswizzle_block(source, scratch, source_index, block_offset, hw, hh, row_stride, diagnostics);
  unswizzle_block(source, scratch, source_index, block_offset + hw, hw, hh, row_stride,
                  diagnostics);
}

// Unswizzles the width x height pixels of the block in place, the rows
// coming out last row first, and returns the count of zero-sided steps.
// A block smaller than the sides say, or exactly one side 0, is left as
// it is (count 0).
inline std::uint32_t unswizzle_in_place(std::uint8_t* pixels, std::uint32_t byte_size,
                                        std::uint32_t width, std::uint32_t height) {
  std::uint32_t diagnostics = 0;
  if (std::uint64_t{width} * height > byte_size / 4) return 0;
  if ((width == 0) != (height == 0)) return 0;
  std::vector<std::uint8_t> scratch(byte_size, 0);
  std::uint32_t source_index = 0;
  if (width > height) {
    const std::uint32_t tiles = width / height;
    const std::uint32_t step = width / tiles;
    for (std::uint32_t k = 0; k < tiles; ++k) {
      unswizzle_block(pixels, scratch.data(), source_index, k * step, height, height, width,
                      diagnostics);
    }
  } else if (width == height) {
    unswizzle_block(pixels, scratch.data(), source_index, 0, width, width, width, diagnostics);
  } else {
    const std::uint32_t tiles = height / width;
    for (std::uint32_t k = 0; k < tiles; ++k) {
      unswizzle_block(pixels, scratch.data(), source_index, (height - width - k * width) * width,
                      width, width, width, diagnostics);
    }
  }
  if (byte_size > 0) std::memcpy(pixels, scratch.data(), byte_size);
  return diagnostics;
}

// The picture the program's unswizzle_ps3 must give for these source
// pixels: unswizzled in place, then the rows flipped. Its count of
// diagnostic lines goes to *diagnostics.
inline std::vector<std::uint8_t> upright_picture(const std::vector<std::uint8_t>& source,
                                                 std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t* diagnostics) {
  std::vector<std::uint8_t> rows = source;
  *diagnostics =
      unswizzle_in_place(rows.data(), static_cast<std::uint32_t>(rows.size()), width, height);
  const std::size_t stride = std::size_t{width} * 4;
  std::vector<std::uint8_t> picture(rows.size());
  for (std::uint32_t y = 0; y < height && stride > 0; ++y) {
    std::memcpy(picture.data() + std::size_t{y} * stride,
                rows.data() + std::size_t{height - 1 - y} * stride, stride);
  }
  return picture;
}

}  // namespace reference
