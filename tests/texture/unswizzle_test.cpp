#include "texture/unswizzle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/byte_order.h"
#include "reference_unswizzle.h"
#include "swizzle_index.h"

namespace {

// A block whose pixel k holds k + 1 (so 0 can mean "never written"), stored
// little-endian: the routine must move pixels whole, not bytes.
std::vector<std::uint8_t> numbered(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> block(std::size_t{width} * height * 4);
  for (std::uint32_t k = 0; k < width * height; ++k) store_le32(block.data() + 4 * k, k + 1);
  return block;
}

// The source number (k + 1) at picture row y, column x, 0 when unwritten.
std::uint32_t at(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t y,
                 std::uint32_t x) {
  return load_le32(picture.data() + 4 * (std::size_t{y} * width + x));
}

struct unswizzled {
  std::vector<std::uint8_t> picture;
  std::uint32_t lines = 0;
};

// The picture of numbered source pixels, placed into a zero-filled block as
// the ARGB8 path does, and the count of diagnostic lines.
unswizzled unswizzle(std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint8_t> source = numbered(width, height);
  unswizzled out;
  out.picture.assign(source.size(), 0);
  out.lines = unswizzle_ps3(source.data(), out.picture.data(), width, height);
  return out;
}

// The 4 x 4 picture, row 0 first: the swizzle's first leaf fills the
// bottom-left corner.
const std::uint32_t four_by_four[4][4] = {
    {0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};

TEST(Unswizzle, FourByFourLaysDownTheKnownTable) {
  const unswizzled out = unswizzle(4, 4);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(at(out.picture, 4, y, x), four_by_four[y][x] + 1) << y << "," << x;
  }
}

TEST(Unswizzle, FollowsTheMortonMappingForRegularSizes) {
  struct size_case {
    std::uint32_t width, height;
  };
  const size_case cases[] = {
      {2, 2},                                // a single leaf
      {4, 4},  {16, 16}, {64, 64},  {8, 4},  // tiles side by side
      {12, 4},                               // three tiles: the step is the side
      {8, 2},  {32, 2},  {4, 8},             // tiles stacked
      {2, 8},  {8, 32},  {128, 32},
  };
  for (const size_case& c : cases) {
    const unswizzled out = unswizzle(c.width, c.height);
    EXPECT_EQ(out.lines, 0u);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(at(out.picture, c.width, y, x), swizzled_index(c.width, c.height, x, y) + 1)
            << c.width << "x" << c.height << " row " << y << " column " << x;
      }
    }
  }
}

TEST(Unswizzle, UnreachedPixelsAreZero) {
  struct partial_case {
    std::uint32_t width, height;
    std::uint32_t first_row, first_column;  // where the 4 x 4 table lands
  };
  const partial_case cases[] = {
      {6, 4, 0, 0},  // columns 4 and 5 are reached by no leaf
      {4, 6, 0, 0},  // rows 4 and 5 are reached by no leaf
      {5, 5, 1, 0},  // row 0 and column 4 are reached by no leaf
  };
  for (const partial_case& c : cases) {
    const unswizzled out = unswizzle(c.width, c.height);
    EXPECT_EQ(out.lines, 0u);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        bool inside = y >= c.first_row && y < c.first_row + 4 && x >= c.first_column &&
                      x < c.first_column + 4;
        std::uint32_t expected = inside ? four_by_four[y - c.first_row][x - c.first_column] + 1 : 0;
        EXPECT_EQ(at(out.picture, c.width, y, x), expected)
            << c.width << "x" << c.height << " " << y << "," << x;
      }
    }
  }
}

TEST(Unswizzle, CountsOneLineForEveryZeroSidedStep) {
  struct diagnostic_case {
    std::uint32_t width, height;
    std::uint32_t lines;
  };
  const diagnostic_case cases[] = {
      {3, 3, 16},                        // four 1 x 1 quarters, each seeing four zero-sided steps
      {1, 1, 4},  {0, 0, 1}, {5, 5, 0},  // halves to 2 x 2 leaves
      {0, 4, 0},                         // one side 0: no picture, no step at all
      {4, 0, 0},
  };
  for (const diagnostic_case& c : cases) {
    const unswizzled out = unswizzle(c.width, c.height);
    EXPECT_EQ(out.lines, c.lines) << c.width << "x" << c.height;
    if (c.width == 3 || c.width == 1) {
      // No leaf reaches any pixel.
      EXPECT_EQ(out.picture, std::vector<std::uint8_t>(out.picture.size(), 0))
          << c.width << "x" << c.height;
    }
  }
}

TEST(Unswizzle, EqualsThePlainUnswizzleThenFlip) {
  // Powers of two, tiles along either side, sides that halve unevenly or to
  // zero-sided steps, single rows and columns, empty pictures.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {2, 2}, {4, 4}, {8, 8}, {8, 4}, {4, 8},  {16, 4}, {4, 16}, {6, 4},
      {4, 6}, {3, 3}, {5, 5}, {6, 6}, {12, 5}, {5, 12}, {10, 3}, {3, 10},
      {1, 1}, {2, 1}, {1, 2}, {7, 2}, {2, 7},  {0, 0},  {0, 4},  {4, 0}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::uint32_t reference_lines = 0;
    const std::vector<std::uint8_t> expected =
        reference::upright_picture(numbered(width, height), width, height, &reference_lines);
    const unswizzled out = unswizzle(width, height);
    EXPECT_EQ(out.lines, reference_lines);
    EXPECT_EQ(out.picture, expected);
  }
}

}  // namespace
