/*
 * Checks the bitmap header code without touching the disk: headers are composed from values and
 * compared with bytes built by the test helper, then parsed back from such bytes. The size
 * arithmetic is checked on its own, at the edges where 32-bit or 64-bit products would wrap.
 */
#include "image/bitmap_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bitmap_test_files.h"

namespace {

// The 14-byte file header and the 40-byte info header together; the file must hold at least these
// 54 bytes.
std::vector<std::uint8_t> header_part(const std::vector<std::uint8_t>& file) {
  return std::vector<std::uint8_t>(file.begin(), file.begin() + 54);
}

TEST(BitmapFormat, ComposesEveryHeaderField) {
  // No byte value repeats among the fields, so a swapped field or a wrong byte order changes the
  // result.
  bitmap_header_values values;
  values.file_size = 0x01020304;
  values.pixel_offset = 0x0506;
  values.width = 0x0708090A;
  values.height = 0x0B0C0D0E;
  values.bit_count = 0x0F10;
  const bitmap_headers composed = compose_bitmap_headers(values);

  bitmap_file_fields expected;
  expected.file_size = 0x01020304;
  expected.pixel_offset = 0x0506;
  expected.width = 0x0708090A;
  expected.height = 0x0B0C0D0E;
  expected.bit_count = 0x0F10;
  EXPECT_EQ(std::vector<std::uint8_t>(composed.begin(), composed.end()),
            header_part(bitmap_file(expected, {}, {})));
}

TEST(BitmapFormat, ParsesTheFieldsAReaderUses) {
  bitmap_file_fields fields;
  // The top bit is set, so reading the offset as signed would show.
  fields.pixel_offset = 0x89ABCDEF;
  fields.width = -3;       // signed: a reader takes the magnitude
  fields.height = -70000;  // negative: top-down rows
  fields.bit_count = 24;
  fields.colors_used = 0x12345678;
  const std::vector<std::uint8_t> file = bitmap_file(fields, {}, {});
  bitmap_headers headers{};
  std::copy(file.begin(), file.begin() + 54, headers.begin());

  const bitmap_header_fields parsed = parse_bitmap_headers(headers);
  EXPECT_EQ(parsed.pixel_offset, 0x89ABCDEFu);
  EXPECT_EQ(parsed.width, -3);
  EXPECT_EQ(parsed.height, -70000);
  EXPECT_EQ(parsed.bit_count, 24);
  EXPECT_EQ(parsed.colors_used, 0x12345678u);
}

TEST(BitmapFormat, SizesRowsAndBlocksWithoutWrapping) {
  // Rows round up to a multiple of 4: 3 x 3 is 9 bytes, padded to 12, while 4 x 3 is 12 already.
  EXPECT_EQ(padded_row_length(3, 1), 4u);
  EXPECT_EQ(padded_row_length(3, 3), 12u);
  EXPECT_EQ(padded_row_length(4, 3), 12u);
  EXPECT_EQ(padded_row_length(2, 4), 8u);
  EXPECT_EQ(padded_row_length(5, 0), 0u);
  EXPECT_EQ(padded_row_length(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFE00000004u);  // no 64-bit wrap

  struct block_case {
    std::uint64_t row_length;
    std::uint32_t rows;
    std::optional<std::uint32_t> size;
  };
  const block_case cases[] = {
      {12, 2, 24},
      {0xFFFFFFFF, 1, 0xFFFFFFFF},       // the largest block there is
      {0x10000, 0x10000, std::nullopt},  // 2^32 would wrap to 0
      {0x80000000, 2, std::nullopt},
      {0x100000000, 0, std::nullopt},  // a row that does not fit, even with no rows
      {0xFFFFFFFF, 0, 0},
      {0, 0xFFFFFFFF, 0},
      {0xFFFFFFFE00000004, 0xFFFFFFFF, std::nullopt},  // the product overflows 64 bits too
  };
  for (const block_case& c : cases) {
    // An empty optional differs from one holding 0, so a refused size cannot pass for an empty
    // block.
    EXPECT_EQ(block_size_32(c.row_length, c.rows), c.size) << c.row_length << " x " << c.rows;
  }
}

}  // namespace
