#include "texture/unswizzle.h"

#include <cstring>

namespace {

constexpr std::size_t pixel_size = 4;

std::size_t byte_at(std::uint32_t pixel) { return std::size_t{pixel} * pixel_size; }

// The tiles of the walk, in its order: calls place(column, row, side) for
// each square tile, rows counted from the picture's bottom. A wide picture
// is a row of tiles left to right; a tall one a column of tiles, the first
// covering the top rows and each next one the rows below.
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

void unswizzle_ps3_int(const unswizzle_target& t, std::uint32_t& source_index, std::uint32_t column,
                       std::uint32_t row, std::uint32_t block_width, std::uint32_t block_height) {
  if (block_width == 0 || block_height == 0) {
    ++*t.diagnostics;
    return;
  }
  if (block_width == 2 && block_height == 2) {
    // The leaf: the first two source pixels form the block's upper row in
    // the picture, counted from the bottom row + 1.
    std::size_t upper = std::size_t{t.height - 2 - row} * t.width + column;
    std::size_t lower = std::size_t{t.height - 1 - row} * t.width + column;
    std::memcpy(t.picture + upper * pixel_size, t.source + byte_at(source_index), 2 * pixel_size);
    std::memcpy(t.picture + lower * pixel_size, t.source + byte_at(source_index + 2),
                2 * pixel_size);
    source_index += 4;
    return;
  }
  std::uint32_t hw = block_width / 2;
  std::uint32_t hh = block_height / 2;
  unswizzle_ps3_int(t, source_index, column, row + hh, hw, hh);
  unswizzle_ps3_int(t, source_index, column + hw, row + hh, hw, hh);
  unswizzle_ps3_int(t, source_index, column, row, hw, hh);
  unswizzle_ps3_int(t, source_index, column + hw, row, hw, hh);
}

std::uint32_t unswizzle_ps3(const std::uint8_t* source, std::uint8_t* picture, std::uint32_t width,
                            std::uint32_t height) {
  std::uint32_t diagnostics = 0;
  if ((width == 0) != (height == 0)) return diagnostics;
  // Every block lies inside the picture's rows and columns, so no row is
  // ever reached from above 0.
  const unswizzle_target t{source, picture, width, height, &diagnostics};
  std::uint32_t source_index = 0;
  for_each_tile(width, height, [&](std::uint32_t column, std::uint32_t row, std::uint32_t side) {
    unswizzle_ps3_int(t, source_index, column, row, side, side);
  });
  return diagnostics;
}
