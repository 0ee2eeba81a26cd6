#include "texture/unswizzle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "swizzle_index.h"
#include "util/byte_order.h"

namespace {

// A block whose pixel k holds k + 1 (so 0 can mean "never written"), stored
// little-endian: the routine must move pixels whole, not bytes.
std::vector<std::uint8_t> numbered(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> block(std::size_t{width} * height * 4);
  for (std::uint32_t k = 0; k < width * height; ++k) store_le32(block.data() + 4 * k, k + 1);
  return block;
}

// The source number (k + 1) at buffer row r, column c, 0 when unwritten.
std::uint32_t at(const std::vector<std::uint8_t>& block, std::uint32_t width, std::uint32_t r,
                 std::uint32_t c) {
  return load_le32(block.data() + 4 * (std::size_t{r} * width + c));
}

// Runs the routine and returns how many diagnostic lines it printed.
int unswizzle_counting_lines(std::vector<std::uint8_t>& block, std::uint32_t width,
                             std::uint32_t height) {
  testing::internal::CaptureStdout();
  unswizzle_ps3(block.data(), static_cast<std::uint32_t>(block.size()), width, height);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string line = "unswizzle_ps3_int: uh oh\n";
  int lines = 0;
  for (std::size_t p = 0; (p = out.find(line, p)) != std::string::npos; p += line.size()) ++lines;
  EXPECT_EQ(out.size(), lines * line.size()) << "nothing else is printed";
  return lines;
}

TEST(Unswizzle, FourByFourLaysDownTheKnownTable) {
  std::vector<std::uint8_t> block = numbered(4, 4);
  unswizzle_ps3(block.data(), 64, 4, 4);
  const std::uint32_t expected[4][4] = {{10, 11, 14, 15}, {8, 9, 12, 13}, {2, 3, 6, 7}, {0, 1, 4, 5}};
  for (std::uint32_t r = 0; r < 4; ++r) {
    for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(at(block, 4, r, c), expected[r][c] + 1) << r << "," << c;
  }
}

TEST(Unswizzle, FollowsTheMortonMappingForRegularSizes) {
  struct size_case {
    std::uint32_t width, height;
  };
  const size_case cases[] = {
      {2, 2},    // a single leaf
      {4, 4},    {16, 16}, {64, 64},
      {8, 4},    // tiles side by side
      {12, 4},   // three tiles: the step is the side
      {8, 2},    {32, 2},
      {4, 8},    // tiles stacked, the first at the bottom
      {2, 8},    {8, 32},
      {128, 32},
  };
  for (const size_case& c : cases) {
    std::vector<std::uint8_t> block = numbered(c.width, c.height);
    EXPECT_EQ(unswizzle_counting_lines(block, c.width, c.height), 0);
    for (std::uint32_t r = 0; r < c.height; ++r) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(at(block, c.width, r, x), swizzled_index(c.width, c.height, x, c.height - 1 - r) + 1)
            << c.width << "x" << c.height << " row " << r << " column " << x;
      }
    }
  }
}

TEST(Unswizzle, UnreachedPixelsAreZero) {
  const std::uint32_t four_by_four[4][4] = {{10, 11, 14, 15}, {8, 9, 12, 13}, {2, 3, 6, 7}, {0, 1, 4, 5}};
  struct partial_case {
    std::uint32_t width, height;
    std::uint32_t first_row, first_column;  // where the 4 x 4 table lands
  };
  const partial_case cases[] = {
      {6, 4, 0, 0},  // columns 4 and 5 are reached by no leaf
      {4, 6, 2, 0},  // rows 0 and 1 are reached by no leaf
      {5, 5, 0, 0},  // row 4 and column 4 are reached by no leaf
  };
  for (const partial_case& c : cases) {
    std::vector<std::uint8_t> block = numbered(c.width, c.height);
    EXPECT_EQ(unswizzle_counting_lines(block, c.width, c.height), 0);
    for (std::uint32_t r = 0; r < c.height; ++r) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        bool inside = r >= c.first_row && r < c.first_row + 4 && x >= c.first_column && x < c.first_column + 4;
        std::uint32_t expected = inside ? four_by_four[r - c.first_row][x - c.first_column] + 1 : 0;
        EXPECT_EQ(at(block, c.width, r, x), expected) << c.width << "x" << c.height << " " << r << "," << x;
      }
    }
  }
}

TEST(Unswizzle, PrintsOneLineForEveryZeroSidedStep) {
  struct diagnostic_case {
    std::uint32_t width, height;
    int lines;
  };
  const diagnostic_case cases[] = {
      {3, 3, 16},  // four 1 x 1 quarters, each printing four times
      {1, 1, 4},
      {0, 0, 1},
      {5, 5, 0},  // halves to 2 x 2 leaves
  };
  for (const diagnostic_case& c : cases) {
    std::vector<std::uint8_t> block = numbered(c.width, c.height);
    EXPECT_EQ(unswizzle_counting_lines(block, c.width, c.height), c.lines) << c.width << "x" << c.height;
    if (c.width == 3 || c.width == 1) {
      // No leaf reaches any pixel.
      EXPECT_EQ(block, std::vector<std::uint8_t>(block.size(), 0)) << c.width << "x" << c.height;
    }
  }
}

TEST(Unswizzle, RefusesBlocksItCannotWalkSafely) {
  // A block shorter than the dimensions say (as when width x height x 4
  // wraps in 32 bits), and one side 0: the pixels stay as they are and
  // nothing is printed.
  std::vector<std::uint8_t> block = numbered(4, 4);
  const std::vector<std::uint8_t> before = block;
  struct refusal_case {
    std::uint32_t byte_size, width, height;
  };
  const refusal_case cases[] = {
      {63, 4, 4},           // one byte short
      {0, 32768, 32768},    // 2^32 bytes, 0 in 32 bits
      {64, 0x40000001, 4},  // the product wraps to 16 in 32 bits
      {64, 0x80000000, 0x80000000},  // 2^64 bytes, 0 in 64 bits (found by fuzzing)
      {64, 0, 4},
      {64, 4, 0},
  };
  for (const refusal_case& c : cases) {
    testing::internal::CaptureStdout();
    unswizzle_ps3(block.data(), c.byte_size, c.width, c.height);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.width << "x" << c.height;
    EXPECT_EQ(block, before) << c.width << "x" << c.height;
  }
}

TEST(Unswizzle, UprightEqualsUnswizzleThenFlip) {
  // Powers of two, tiles along either side, sides that halve unevenly or to
  // zero-sided steps, single rows and columns, empty pictures.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {2, 2}, {4, 4}, {8, 8}, {8, 4}, {4, 8}, {16, 4}, {4, 16}, {6, 4}, {4, 6}, {3, 3},
      {5, 5}, {6, 6}, {12, 5}, {5, 12}, {10, 3}, {3, 10}, {1, 1}, {2, 1}, {1, 2}, {7, 2},
      {2, 7}, {0, 0}, {0, 4}, {4, 0}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::vector<std::uint8_t> source = numbered(width, height);

    std::vector<std::uint8_t> buffer = source;
    int reference_lines = unswizzle_counting_lines(buffer, width, height);
    image reference(width, height, buffer.data());
    reference.flip_vertical();

    image picture;
    picture.allocate(width, height, nullptr);
    // The upright form prints nothing itself: it counts the lines for its
    // caller, who prints them in the run's order.
    testing::internal::CaptureStdout();
    std::uint32_t lines = unswizzle_ps3_upright(source.data(), picture.pixels, width, height);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lines, static_cast<std::uint32_t>(reference_lines));
    ASSERT_EQ(picture.byte_size, reference.byte_size);
    EXPECT_EQ(std::vector<std::uint8_t>(picture.pixels, picture.pixels + picture.byte_size),
              std::vector<std::uint8_t>(reference.pixels, reference.pixels + reference.byte_size));
  }
}

}  // namespace
