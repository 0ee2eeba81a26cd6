#include "texture/unswizzle.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t pixel_size = 4;

std::size_t byte_at(std::uint32_t pixel) { return std::size_t{pixel} * pixel_size; }

// The picture being placed by unswizzle_ps3_upright.
struct upright_target {
  const std::uint8_t* source;
  std::uint8_t* picture;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t* diagnostics;  // zero-sided steps met, one line each
};

// unswizzle_ps3_int's walk, with the block given by its column and its row
// in unswizzle_ps3's buffer; buffer row r is picture row height - 1 - r.
void place_upright(const upright_target& t, std::uint32_t& source_index, std::uint32_t column,
                   std::uint32_t row, std::uint32_t block_width, std::uint32_t block_height) {
  if (block_width == 0 || block_height == 0) {
    ++*t.diagnostics;
    return;
  }
  if (block_width == 2 && block_height == 2) {
    // Buffer rows row + 1 and row, as the leaf of unswizzle_ps3_int fills them.
    std::size_t second = std::size_t{t.height - 2 - row} * t.width + column;
    std::size_t first = std::size_t{t.height - 1 - row} * t.width + column;
    std::memcpy(t.picture + second * pixel_size, t.source + byte_at(source_index), 2 * pixel_size);
    std::memcpy(t.picture + first * pixel_size, t.source + byte_at(source_index + 2),
                2 * pixel_size);
    source_index += 4;
    return;
  }
  std::uint32_t hw = block_width / 2;
  std::uint32_t hh = block_height / 2;
  place_upright(t, source_index, column, row + hh, hw, hh);
  place_upright(t, source_index, column + hw, row + hh, hw, hh);
  place_upright(t, source_index, column, row, hw, hh);
  place_upright(t, source_index, column + hw, row, hw, hh);
}

// The tiles unswizzle_ps3 walks, in its order: calls place(column, row,
// side) for each square tile, row counted in unswizzle_ps3's buffer. A
// wide picture is a row of tiles left to right; a tall one a column of
// tiles, the first covering the last rows and each next one the rows above.
template <class Place>
void for_each_tile(std::uint32_t width, std::uint32_t height, Place place) {
  if (width > height) {
    std::uint32_t tiles = width / height;
    std::uint32_t step = width / tiles;
    for (std::uint32_t k = 0; k < tiles; ++k) place(k * step, 0, height);
  } else if (width == height) {
    place(0, 0, width);
  } else {
    std::uint32_t tiles = height / width;
    for (std::uint32_t k = 0; k < tiles; ++k) place(0, height - width - k * width, width);
  }
}

}  // namespace

void print_unswizzle_diagnostics(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) std::fputs(unswizzle_diagnostic, stdout);
}

void unswizzle_ps3_int(const std::uint8_t* source, std::uint8_t* scratch,
                       std::uint32_t& source_index, std::uint32_t block_offset,
                       std::uint32_t block_width, std::uint32_t block_height,
                       std::uint32_t row_stride) {
  if (block_width == 0 || block_height == 0) {
    std::fputs(unswizzle_diagnostic, stdout);
    return;
  }
  if (block_width == 2 && block_height == 2) {
    // The leaf: the first two source pixels form the block's second row.
    std::memcpy(scratch + byte_at(block_offset + row_stride), source + byte_at(source_index),
                2 * pixel_size);
    std::memcpy(scratch + byte_at(block_offset), source + byte_at(source_index + 2),
                2 * pixel_size);
    source_index += 4;
    return;
  }
  std::uint32_t hw = block_width / 2;
  std::uint32_t hh = block_height / 2;
  std::uint32_t lower = block_offset + hh * row_stride;
  unswizzle_ps3_int(source, scratch, source_index, lower, hw, hh, row_stride);
  unswizzle_ps3_int(source, scratch, source_index, lower + hw, hw, hh, row_stride);
  unswizzle_ps3_int(source, scratch, source_index, block_offset, hw, hh, row_stride);
  unswizzle_ps3_int(source, scratch, source_index, block_offset + hw, hw, hh, row_stride);
}

void unswizzle_ps3(std::uint8_t* pixels, std::uint32_t byte_size, std::uint32_t width,
                   std::uint32_t height) {
  // Both refusals keep every step inside the two blocks: a block smaller
  // than the dimensions say would be overrun, and with one side 0 there are
  // no pixels and no tile count.
  // width x height always fits in 64 bits, width x height x 4 does not
  // (2^31 x 2^31 x 4 is 2^64, which would wrap to 0 and pass).
  if (std::uint64_t{width} * height > byte_size / pixel_size) return;
  if ((width == 0) != (height == 0)) return;

  // Cleared, so that pixels no leaf reaches come out as zero bytes.
  std::vector<std::uint8_t> scratch(byte_size, 0);
  std::uint32_t source_index = 0;
  for_each_tile(width, height, [&](std::uint32_t column, std::uint32_t row, std::uint32_t side) {
    unswizzle_ps3_int(pixels, scratch.data(), source_index, row * width + column, side, side,
                      width);
  });
  if (byte_size > 0) std::memcpy(pixels, scratch.data(), byte_size);
}

std::uint32_t unswizzle_ps3_upright(const std::uint8_t* source, std::uint8_t* picture,
                                    std::uint32_t width, std::uint32_t height) {
  std::uint32_t diagnostics = 0;
  if ((width == 0) != (height == 0)) return diagnostics;
  // The tiles as unswizzle_ps3 lays them; every block lies inside the
  // buffer's rows and columns, so no row is ever reached from above 0.
  const upright_target t{source, picture, width, height, &diagnostics};
  std::uint32_t source_index = 0;
  for_each_tile(width, height, [&](std::uint32_t column, std::uint32_t row, std::uint32_t side) {
    place_upright(t, source_index, column, row, side, side);
  });
  return diagnostics;
}
