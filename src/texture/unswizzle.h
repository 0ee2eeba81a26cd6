#pragma once
// The PS3 swizzle undone: 32-bit pixels in Morton (Z) order within square
// tiles whose side is the image's shorter side, the tiles following one
// another along the longer side, put into row order, row 0 first. Pixels
// are moved as whole 4-byte units; their bytes are never looked at.

#include <cstdint>

// The diagnostic line for a block step given a zero side; it goes to
// standard output, once for each such step.
constexpr const char unswizzle_diagnostic[] = "unswizzle_ps3_int: uh oh\n";

// Places the width x height swizzled pixels of source into picture (width *
// height * 4 bytes, zero-filled by the caller) in picture order, row 0
// first: the PS3 order undone and the rows flipped upright in one pass.
// When the shorter side s is a power of two and the longer a multiple of
// it, picture row y, column x receives source pixel q*s*s + M(x mod s,
// y mod s), q the tile index and M the Morton interleave with x in the low
// bit of each pair. Other sizes are handled by the same halving steps;
// pixels that no step reaches stay zero. With exactly one side 0 nothing is
// placed. Prints nothing: returns the number of unswizzle_diagnostic lines
// that go out for this size.
std::uint32_t unswizzle_ps3(const std::uint8_t* source, std::uint8_t* picture, std::uint32_t width,
                            std::uint32_t height);

// The target of one unswizzle_ps3 walk.
struct unswizzle_target {
  const std::uint8_t* source;
  std::uint8_t* picture;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t* diagnostics;  // zero-sided steps met, one line each
};

// One block step of the walk: places the block_width x block_height block
// whose corner is at column, row (rows counted from the picture's bottom,
// the order the swizzle fills them), reading source from pixel
// source_index on and advancing it by 4 for every 2 x 2 leaf. The four
// quarters go as the picture shows them: top-left, top-right, bottom-left,
// bottom-right (the top half is the one at row + half the height), and
// within a leaf the first two pixels form its top row. A zero side counts
// one diagnostic and places nothing.
void unswizzle_ps3_int(const unswizzle_target& target, std::uint32_t& source_index,
                       std::uint32_t column, std::uint32_t row, std::uint32_t block_width,
                       std::uint32_t block_height);
