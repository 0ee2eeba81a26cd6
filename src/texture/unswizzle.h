#pragma once
// The PS3 swizzle: 32-bit pixels in Morton (Z) order within square tiles
// whose side is the image's shorter side, the tiles following one another
// along the longer side. Pixels are moved as whole 4-byte units; their bytes
// are never looked at.

#include <cstdint>

// The line unswizzle_ps3_int prints on standard output for a block step
// given a zero side.
constexpr const char unswizzle_diagnostic[] = "unswizzle_ps3_int: uh oh\n";

// Prints unswizzle_diagnostic count times on standard output, for a caller
// that was handed the count (unswizzle_ps3_upright prints nothing itself).
void print_unswizzle_diagnostics(std::uint32_t count);

// Puts the swizzled pixels (4 bytes each, byte_size bytes) into row order, in
// place, with the rows written last row first (a vertical flip afterwards
// gives the picture). When the shorter side s is a power of two and the
// longer a multiple of it, buffer row r, column x receives source pixel
// S(x, height - 1 - r) = q*s*s + M(x mod s, y mod s), q the tile index and M
// the Morton interleave with x in the low bit of each pair. Other sizes are
// handled by the same halving steps; pixels that no step reaches are zero.
// A byte_size below width*height*4, or exactly one side 0, leaves the pixels
// unchanged. Prints "unswizzle_ps3_int: uh oh\n" on stdout for every block
// step given a zero side.
void unswizzle_ps3(std::uint8_t* pixels, std::uint32_t byte_size, std::uint32_t width,
                   std::uint32_t height);

// Places one block of block_width x block_height pixels whose first pixel is
// pixel block_offset of scratch (row_stride pixels to a row), reading source
// from pixel source_index on and advancing it by 4 for every 2 x 2 leaf. The
// four quarters go bottom-left, bottom-right, top-left, top-right. A zero
// side prints the diagnostic line and places nothing.
void unswizzle_ps3_int(const std::uint8_t* source, std::uint8_t* scratch,
                       std::uint32_t& source_index, std::uint32_t block_offset,
                       std::uint32_t block_width, std::uint32_t block_height,
                       std::uint32_t row_stride);

// unswizzle_ps3 and a vertical flip in one pass, the way the ARGB8 path
// wants them: places the width x height swizzled pixels of source into
// picture (width * height * 4 bytes, zero-filled by the caller) in picture
// order, row 0 first. picture ends up byte for byte as a copy of source
// would after unswizzle_ps3 and image::flip_vertical; source is only read.
// Prints nothing: returns the number of unswizzle_diagnostic lines that
// unswizzle_ps3 prints for the same size, for the caller to print. With
// exactly one side 0 nothing is placed and the count is 0.
std::uint32_t unswizzle_ps3_upright(const std::uint8_t* source, std::uint8_t* picture,
                           std::uint32_t width, std::uint32_t height);
