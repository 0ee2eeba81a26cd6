#pragma once
// Where a pixel lies in the PS3 swizzled order, computed the plain way, for
// the fixtures and checks of the unswizzle (the routine itself walks tiles
// and shares no code with this).

#include <cstdint>

// Morton interleave: bit j of x becomes bit 2j, bit j of y bit 2j + 1.
constexpr std::uint64_t morton_index(std::uint32_t x, std::uint32_t y) {
  std::uint64_t out = 0;
  for (int j = 0; j < 32; ++j) {
    out |= std::uint64_t{(x >> j) & 1u} << (2 * j);
    out |= std::uint64_t{(y >> j) & 1u} << (2 * j + 1);
  }
  return out;
}

// The index in the swizzled pixels of column x, row y of a width x height
// picture (y counting from the first row the unswizzle writes, the bitmap's
// bottom one): the picture is cut into squares of the shorter side s, laid
// one after another along the longer side, each in Morton order. Meant for
// a shorter side that is a power of two and a longer side that is a
// multiple of it, the sizes that order covers.
constexpr std::uint64_t swizzled_index(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                       std::uint32_t y) {
  const std::uint64_t s = width < height ? width : height;
  const std::uint64_t square = width > height ? x / s : height > width ? y / s : 0;
  return square * s * s +
         morton_index(static_cast<std::uint32_t>(x % s), static_cast<std::uint32_t>(y % s));
}
