#include "image/bitmap_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_test_files.h"
#include "f_picture.h"
#include "full_disk.h"
#include "program_runner.h"
#include "run_end_capture.h"

namespace {

using byte_block = std::vector<std::uint8_t>;

struct written_bitmap {
  std::uint32_t width = 0, height = 0, bytes_per_pixel = 0;
  byte_block pixels;
  std::uint32_t palette_count = 0;
  const std::uint8_t* palette = nullptr;
  std::uint32_t flags = 0;
};

// Writes the bitmap into a fresh folder and returns the file's bytes.
byte_block write_and_read(const written_bitmap& b) {
  temp_folder folder;
  const std::string path = (folder.path() / "out.bmp").string();
  EXPECT_EQ(write_bitmap(path, b.pixels.data(), static_cast<std::uint32_t>(b.pixels.size()),
                         b.width, b.height, b.bytes_per_pixel, b.palette_count, b.palette, b.flags),
            0);
  return read_file(path);
}

TEST(BitmapWriter, WritesTheTextureCaseAsItStands) {
  // What the texture converter hands over: 2x2, 32-bit, flags 0. A palette
  // passed along must not reach a 32-bit file.
  const byte_block pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const byte_block palette = colour_palette(256);
  const byte_block file = write_and_read({2, 2, 4, pixels, 16, palette.data(), 0});
  EXPECT_EQ(file.size(), 70u);
  EXPECT_EQ(file, bitmap_file(header_of(2, 2, 32), {}, pixels));
}

TEST(BitmapWriter, WritesTheFPictureUnchangedWithoutFlags) {
  const byte_block pixels = f_picture::bottom_up();
  EXPECT_EQ(write_and_read({f_picture::width, f_picture::height, 4, pixels, 0, nullptr, 0}),
            bitmap_file(header_of(3, 5, 32), {}, pixels));
}

TEST(BitmapWriter, WritesAPaletteForOneBytePixelsOnly) {
  const byte_block rows = {0, 1, 2, 0, 3, 4, 5, 0};  // 3x2, rows padded to 4
  const byte_block colours = colour_palette(256);
  const byte_block first_16(colours.begin(), colours.begin() + 64);
  byte_block first_16_then_grey = first_16;
  const byte_block grey = grey_ramp();
  first_16_then_grey.insert(first_16_then_grey.end(), grey.begin() + 64, grey.end());

  struct palette_case {
    const char* what;
    std::uint32_t palette_count;
    const std::uint8_t* palette;
    byte_block expected_palette;
  };
  const palette_case cases[] = {
      // count 0 and no palette: the whole grey ramp (bfOffBits 1078, bfSize 1086)
      {"grey ramp", 0, nullptr, grey},
      // count 0 means all 256 of the caller's entries
      {"all given", 0, colours.data(), colours},
      // 16 entries: 64 bytes, bfOffBits 118, biClrUsed still 0
      {"16 given", 16, colours.data(), first_16},
      // a count without a palette takes the ramp's first entries
      {"16 of the ramp", 16, nullptr, grey_ramp(16)},
      // more than the table holds is clamped to 256, never read past it
      {"300 given", 300, colours.data(), colours},
      {"300 of the ramp", 300, nullptr, grey},
  };
  for (const palette_case& c : cases) {
    SCOPED_TRACE(c.what);
    const byte_block file = write_and_read({3, 2, 1, rows, c.palette_count, c.palette, 0});
    EXPECT_EQ(file, bitmap_file(header_of(3, 2, 8), c.expected_palette, rows));
  }
  const byte_block ramp_file = write_and_read({3, 2, 1, rows, 0, nullptr, 0});
  ASSERT_EQ(ramp_file.size(), 1086u);
  EXPECT_EQ(load_le32(&ramp_file[10]), 1078u);

  // 2-, 3- and 4-byte pixels get no palette whatever the count says
  for (std::uint32_t bytes_per_pixel : {2u, 3u, 4u}) {
    const byte_block block(8 * bytes_per_pixel, 0x33);
    EXPECT_EQ(
        write_and_read({2, 2, bytes_per_pixel, block, 16, colours.data(), 0}),
        bitmap_file(header_of(2, 2, static_cast<std::uint16_t>(bytes_per_pixel * 8)), {}, block))
        << bytes_per_pixel;
  }
}

TEST(BitmapWriter, ConvertsRowsForEachFlag) {
  struct flag_case {
    const char* what;
    std::uint32_t width, height, bytes_per_pixel, flags;
    byte_block source;
    byte_block expected_rows;
  };
  const flag_case cases[] = {
      // flip_rows: source row 0 (the top of the F) becomes the last file row
      {"flip", 3, 5, 4, flip_rows, f_picture::top_down(), f_picture::bottom_up()},
      // packed_rows: 9-byte source rows padded to 12 with zero bytes
      {"packed", 3, 5, 3, packed_rows, f_picture::top_down(3), f_picture::top_down(3, 12)},
      // flip and packed together: padding and reversal both
      {"flip packed", 3, 5, 3, flip_rows | packed_rows, f_picture::top_down(3),
       f_picture::bottom_up(3, 12)},
      // swap_red_blue on 3-byte pixels: (r, g, b) becomes (b, g, r)
      {"swap 24-bit", 2, 1, 3, swap_red_blue, {1, 2, 3, 4, 5, 6, 0, 0}, {3, 2, 1, 6, 5, 4, 0, 0}},
      // swap_red_blue on 4-byte pixels leaves byte 3 in place
      {"swap 32-bit", 2, 1, 4, swap_red_blue, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
      // reverse_bytes on 4-byte pixels: (a, b, c, d) becomes (d, c, b, a)
      {"reverse 32-bit",
       2,
       1,
       4,
       reverse_bytes,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {4, 3, 2, 1, 8, 7, 6, 5}},
      // reverse then swap: (a, b, c, d) becomes (b, c, d, a)
      {"reverse swap",
       2,
       1,
       4,
       reverse_bytes | swap_red_blue,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {2, 3, 4, 1, 6, 7, 8, 5}},
      // reverse_bytes leaves 2- and 3-byte pixels as they are
      {"reverse 16-bit", 2, 1, 2, reverse_bytes, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"reverse 24-bit",
       1,
       2,
       3,
       reverse_bytes,
       {1, 2, 3, 0, 4, 5, 6, 0},
       {1, 2, 3, 0, 4, 5, 6, 0}},
      // height 0: no pixel bytes at all
      {"no rows", 3, 0, 4, flip_rows, {}, {}},
      // a block shorter than its rows: what it lacks is written as zero
      {"short block",
       2,
       2,
       4,
       flip_rows,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {9, 10, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const flag_case& c : cases) {
    SCOPED_TRACE(c.what);
    const byte_block file =
        write_and_read({c.width, c.height, c.bytes_per_pixel, c.source, 0, nullptr, c.flags});
    EXPECT_EQ(file, bitmap_file(header_of(static_cast<std::int32_t>(c.width),
                                          static_cast<std::int32_t>(c.height),
                                          static_cast<std::uint16_t>(c.bytes_per_pixel * 8)),
                                {}, c.expected_rows));
  }
  // packed 3x2 of 3-byte pixels: 24 pixel bytes, bfSize 78
  EXPECT_EQ(write_and_read({3, 2, 3, byte_block(18, 7), 0, nullptr, packed_rows}).size(), 78u);
}

TEST(BitmapWriter, SwapDoesNothingToNarrowPixels) {
  // 1- and 2-byte pixels with swap_red_blue run no conversion: the block is
  // written as given, even when it is not laid out as padded rows.
  const byte_block odd = {1, 2, 3, 4, 5};
  for (std::uint32_t bytes_per_pixel : {1u, 2u}) {
    const byte_block file = write_and_read({2, 2, bytes_per_pixel, odd, 0, nullptr, swap_red_blue});
    const byte_block palette = bytes_per_pixel == 1 ? grey_ramp() : byte_block{};
    EXPECT_EQ(file, bitmap_file(header_of(2, 2, static_cast<std::uint16_t>(bytes_per_pixel * 8)),
                                palette, odd))
        << bytes_per_pixel;
  }
}

TEST(BitmapWriter, ReverseBytesReversesThePaletteToo) {
  // 1-byte pixels: rows copied unchanged, grey entry i written as (0, i, i, i)
  const byte_block rows = {0, 1, 2, 0, 3, 4, 5, 0};
  byte_block reversed_ramp;
  for (std::uint32_t i = 0; i < 256; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    reversed_ramp.insert(reversed_ramp.end(), {0, g, g, g});
  }
  EXPECT_EQ(write_and_read({3, 2, 1, rows, 0, nullptr, reverse_bytes}),
            bitmap_file(header_of(3, 2, 8), reversed_ramp, rows));

  // with 16 entries of the caller's: those reversed, and only those written
  const byte_block colours = colour_palette(16);
  byte_block reversed_colours;
  for (std::size_t at = 0; at < colours.size(); at += 4) {
    reversed_colours.insert(reversed_colours.end(),
                            {colours[at + 3], colours[at + 2], colours[at + 1], colours[at]});
  }
  EXPECT_EQ(write_and_read({3, 2, 1, rows, 16, colours.data(), reverse_bytes}),
            bitmap_file(header_of(3, 2, 8), reversed_colours, rows));
}

TEST(BitmapWriter, EndsTheRunWhenTheFileCannotBeCreated) {
  temp_folder folder;
  const std::string path = (folder.path() / "missing" / "out.bmp").string();
  const byte_block pixels(16, 1);
  const ended_run run =
      catch_run_end([&] { write_bitmap(path, pixels.data(), 16, 2, 2, 4, 0, nullptr, 0); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.err, "Could not open " + path + " (No such file or directory)\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BitmapWriter, EndsTheRunWhenTheFileCannotBeWritten) {
  // One page of room for a bitmap of three: the write fails part-way.
  full_disk disk(1);
  SKIP_UNLESS_DISK_IS_READY(disk);
  const std::string path = (disk.folder() / "out.bmp").string();
  const std::uint32_t side = 64;  // 64 x 64 pixels of 4 bytes: 16 KiB
  const byte_block pixels(side * side * 4, 1);
  const ended_run run = catch_run_end([&] {
    write_bitmap(path, pixels.data(), static_cast<std::uint32_t>(pixels.size()), side, side, 4, 0,
                 nullptr, 0);
  });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.err, "Could not write " + path + " (No space left on device)\n");
  EXPECT_LT(std::filesystem::file_size(path), pixels.size());  // what fitted stays
}

TEST(BitmapWriter, RefusesAFileLargerThanItsSizeFieldHolds) {
  temp_folder folder;
  const std::string path = (folder.path() / "big.bmp").string();
  const std::uint8_t pixels[16] = {};
  struct refused_case {
    const char* what;
    std::uint32_t byte_size, width, height, bytes_per_pixel, flags;
    const char* line;
  };
  const refused_case cases[] = {
      // converted rows of 2^32 bytes would wrap to an empty block
      {"rows wrap", 16, 0x8000, 0x8000, 4, flip_rows, "32768 x 32768 pixels at 32 bits"},
      // a padded row that alone does not fit in 32 bits
      {"row wraps", 16, 0x40000000, 0, 4, packed_rows, "1073741824 x 0 pixels at 32 bits"},
      // the caller's block fits, the headers and palette on top do not
      {"file size wraps", 0xFFFFFF00, 0xFFFF, 0xFFFF, 1, 0, "65535 x 65535 pixels at 8 bits"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    const ended_run run = catch_run_end([&] {
      write_bitmap(path, pixels, c.byte_size, c.width, c.height, c.bytes_per_pixel, 0, nullptr,
                   c.flags);
    });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.err, path + ": image of " + c.line + " per pixel is too large\n");
    EXPECT_FALSE(std::filesystem::exists(path));  // refused before anything is opened
  }
}

}  // namespace
