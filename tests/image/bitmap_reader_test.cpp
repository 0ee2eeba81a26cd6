#include "image/bitmap_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_files.h"
#include "f_picture.h"
#include "image/bitmap_writer.h"
#include "program_runner.h"
#include "run_end_capture.h"
#include "test_noise.h"

namespace {

using byte_block = std::vector<std::uint8_t>;

constexpr std::uint32_t untouched = 0xDEADBEEF;

struct read_result {
  std::int32_t status = 0;
  byte_block pixels;
  bool block_given = false;
  std::uint32_t byte_size = 0, width = 0, height = 0, bytes_per_pixel = 0, stride = 0;
  std::uint32_t palette_count = untouched;
  byte_block palette = byte_block(1100, 0xEE);  // 0xEE where nothing was written
};

// Reads the bitmap at path with the flags, offering a palette buffer when
// with_palette is set.
read_result read_from(const std::string& path, std::uint32_t flags, bool with_palette = true) {
  read_result r;
  std::uint8_t* block = nullptr;
  std::uint8_t* palette = r.palette.data();
  r.status = read_bitmap(path, &block, &r.byte_size, &r.width, &r.height, &r.bytes_per_pixel,
                         &r.stride, flags, &r.palette_count, with_palette ? &palette : nullptr);
  std::unique_ptr<std::uint8_t[]> owned(block);
  r.block_given = block != nullptr;
  if (block != nullptr) r.pixels.assign(block, block + r.byte_size);
  return r;
}

class BitmapReader : public testing::Test {
 protected:
  // Writes the file's bytes into the test's folder and reads them back.
  read_result read_bytes(const byte_block& file, std::uint32_t flags = 0,
                         bool with_palette = true) {
    write_file(path(), file);
    return read_from(path(), flags, with_palette);
  }
  std::string path() const { return (folder.path() / "in.bmp").string(); }

  temp_folder folder;
};

TEST_F(BitmapReader, ReadsBackWhatTheWriterWrote) {
  const byte_block pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(write_bitmap(path(), pixels.data(), 16, 2, 2, 4, 0, nullptr, 0), 0);
  const read_result r = read_from(path(), 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.width, 2u);
  EXPECT_EQ(r.height, 2u);
  EXPECT_EQ(r.bytes_per_pixel, 4u);
  EXPECT_EQ(r.stride, 8u);
  EXPECT_EQ(r.byte_size, 16u);
  EXPECT_EQ(r.pixels, pixels);
  EXPECT_EQ(r.palette_count, untouched);  // no palette for 32-bit pixels
  EXPECT_EQ(r.palette, byte_block(1100, 0xEE));

  // the F, packed 3-byte rows on the way out, padded rows on the way in
  const byte_block packed = f_picture::bottom_up(3);
  ASSERT_EQ(write_bitmap(path(), packed.data(), static_cast<std::uint32_t>(packed.size()), 3, 5, 3,
                         0, nullptr, packed_rows),
            0);
  const read_result f = read_from(path(), 0);
  EXPECT_EQ(f.width, 3u);
  EXPECT_EQ(f.height, 5u);
  EXPECT_EQ(f.bytes_per_pixel, 3u);
  EXPECT_EQ(f.stride, 12u);
  EXPECT_EQ(f.pixels, f_picture::bottom_up(3, 12));
}

TEST_F(BitmapReader, TurnsTopDownFilesBottomUp) {
  // stored top-down (negative height): the F's top row first in the file
  const read_result r = read_bytes(bitmap_file(header_of(3, -5, 32), {}, f_picture::top_down()));
  EXPECT_EQ(r.height, 5u);
  EXPECT_EQ(r.pixels, f_picture::bottom_up());

  // a negative width is read as its magnitude; rows stay as stored
  const read_result w = read_bytes(bitmap_file(header_of(-3, 5, 32), {}, f_picture::bottom_up()));
  EXPECT_EQ(w.width, 3u);
  EXPECT_EQ(w.pixels, f_picture::bottom_up());

  // padded 24-bit rows are moved whole
  const read_result p =
      read_bytes(bitmap_file(header_of(3, -5, 24), {}, f_picture::top_down(3, 12)));
  EXPECT_EQ(p.stride, 12u);
  EXPECT_EQ(p.pixels, f_picture::bottom_up(3, 12));
}

TEST_F(BitmapReader, HandsOutThePaletteOfEightBitFiles) {
  const byte_block rows = {0, 1, 2, 0, 3, 4, 5, 0};
  const byte_block colours = colour_palette(256);
  struct palette_case {
    const char* what;
    std::uint32_t colors_used;
    std::uint32_t entries;
  };
  const palette_case cases[] = {
      {"biClrUsed 0 means 256", 0, 256},
      {"16 entries, 64 bytes from offset 54", 16, 16},
      {"more than the table holds: 256", 300, 256},
  };
  for (const palette_case& c : cases) {
    SCOPED_TRACE(c.what);
    // the file always holds 256 entries, so reading too many shows
    bitmap_file_fields fields = header_of(3, 2, 8, c.colors_used);
    fields.pixel_offset = 54 + 1024;
    const read_result r = read_bytes(bitmap_file(fields, colours, rows));
    EXPECT_EQ(r.bytes_per_pixel, 1u);
    EXPECT_EQ(r.stride, 4u);
    EXPECT_EQ(r.pixels, rows);
    EXPECT_EQ(r.palette_count, c.entries);
    byte_block expected(colours.begin(), colours.begin() + c.entries * 4);
    expected.resize(1100, 0xEE);
    EXPECT_EQ(r.palette, expected);
  }

  // without a palette buffer neither palette output is written
  const read_result none = read_bytes(bitmap_file(header_of(3, 2, 8), colours, rows), 0, false);
  EXPECT_EQ(none.palette_count, untouched);
  EXPECT_EQ(none.pixels, rows);
}

TEST_F(BitmapReader, ExpandsEightBitPixelsToTheirColours) {
  // 3x2, stored top-down, indices into a 16-entry palette
  const byte_block colours = colour_palette(16);
  const byte_block rows = {1, 2, 3, 0, 15, 0, 7, 0};  // top row, then bottom row
  const read_result r =
      read_bytes(bitmap_file(header_of(3, -2, 8, 16), colours, rows), expand_8_to_24);
  EXPECT_EQ(r.bytes_per_pixel, 3u);
  EXPECT_EQ(r.stride, 9u);  // unpadded
  EXPECT_EQ(r.byte_size, 18u);
  byte_block expected;
  for (std::uint8_t index : {15, 0, 7, 1, 2, 3}) {  // bottom row first
    expected.insert(expected.end(), colours.begin() + index * 4, colours.begin() + index * 4 + 3);
  }
  EXPECT_EQ(r.pixels, expected);
  EXPECT_EQ(r.palette_count, untouched);  // palette outputs left alone

  // an index past the file's entries takes a zero colour, not a stray byte
  const read_result past = read_bytes(
      bitmap_file(header_of(1, 1, 8, 2), colour_palette(2), {200, 0, 0, 0}), expand_8_to_24);
  EXPECT_EQ(past.pixels, byte_block(3, 0));

  // expansion is for 1-byte pixels only
  const byte_block wide = f_picture::bottom_up(3, 12);
  const read_result other = read_bytes(bitmap_file(header_of(3, 5, 24), {}, wide), expand_8_to_24);
  EXPECT_EQ(other.bytes_per_pixel, 3u);
  EXPECT_EQ(other.stride, 12u);
  EXPECT_EQ(other.pixels, wide);
}

TEST_F(BitmapReader, RefusesOnlyTheDepthsTheFlagsName) {
  const std::uint32_t all_rejects = reject_8_bit | reject_16_bit | reject_24_bit | reject_32_bit;
  struct depth_case {
    std::uint16_t bit_count;
    std::uint32_t reject;
  };
  const depth_case depths[] = {
      {8, reject_8_bit}, {16, reject_16_bit}, {24, reject_24_bit}, {32, reject_32_bit}};
  for (const depth_case& d : depths) {
    SCOPED_TRACE(d.bit_count);
    const byte_block file = bitmap_file(header_of(1, 1, d.bit_count), {}, {9, 9, 9, 9});
    write_file(path(), file);
    const ended_run refused = catch_run_end([&] { read_from(path(), d.reject); });
    EXPECT_TRUE(refused.ended);
    EXPECT_EQ(refused.status, -1);
    EXPECT_EQ(refused.err,
              path() + ": Unsupported color depth (" + std::to_string(d.bit_count) + "-bit)\n");

    // every other reject bit, and bits no flag uses, let it through
    const read_result r = read_from(path(), (all_rejects & ~d.reject) | 0xFFFFFF00);
    EXPECT_EQ(r.bytes_per_pixel, d.bit_count / 8u);
    EXPECT_EQ(r.width, 1u);
  }
}

TEST_F(BitmapReader, GivesNoPixelsForDepthsBelowOneByte) {
  for (std::uint16_t bit_count : {1, 4}) {
    SCOPED_TRACE(bit_count);
    const read_result r =
        read_bytes(bitmap_file(header_of(8, 2, bit_count), colour_palette(2), {0xAA, 0, 0, 0}),
                   reject_8_bit | reject_16_bit | reject_24_bit | reject_32_bit);
    EXPECT_TRUE(r.block_given);  // a zero-length block, still one to release
    EXPECT_EQ(r.width, 8u);
    EXPECT_EQ(r.height, 2u);
    EXPECT_EQ(r.bytes_per_pixel, 0u);
    EXPECT_EQ(r.stride, 0u);
    EXPECT_EQ(r.byte_size, 0u);
    EXPECT_EQ(r.palette_count, untouched);
  }
}

TEST_F(BitmapReader, RowsOfNoBytesAreNotWalked) {
  // Billions of rows that hold no bytes, top-down or expanded: there is
  // nothing to reorder or expand, and the reader must not walk them (found
  // by fuzzing: a 28-byte file kept it busy for half a minute).
  struct empty_rows_case {
    const char* what;
    std::int32_t width, height;
    std::uint16_t bit_count;
    std::uint32_t flags;
    std::uint32_t bytes_per_pixel;
  };
  const empty_rows_case cases[] = {
      {"top-down, 4 bits per pixel", 0x7FFFFFFF, -0x7FFFFFFF, 4, 0, 0},
      {"top-down, width 0", 0, -0x7FFFFFFF, 32, 0, 4},
      {"expanded, width 0", 0, 0x7FFFFFFF, 8, expand_8_to_24, 3},
  };
  for (const empty_rows_case& c : cases) {
    SCOPED_TRACE(c.what);
    const read_result r = read_bytes(
        bitmap_file(header_of(c.width, c.height, c.bit_count), {}, {1, 2, 3, 4}), c.flags);
    EXPECT_TRUE(r.block_given);
    EXPECT_EQ(r.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(r.height, 0x7FFFFFFFu);
    EXPECT_EQ(r.bytes_per_pixel, c.bytes_per_pixel);
    EXPECT_EQ(r.byte_size, 0u);
  }
}

TEST_F(BitmapReader, ReadsZeroWhereAShortFileEnds) {
  // pixels cut after 6 of 16 bytes
  byte_block cut = bitmap_file(header_of(2, 2, 32), {}, {1, 2, 3, 4, 5, 6});
  const read_result r = read_bytes(cut);
  EXPECT_EQ(r.byte_size, 16u);
  EXPECT_EQ(r.pixels, byte_block({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // pixel rows said to lie far past the end
  bitmap_file_fields far = header_of(2, 1, 32);
  far.pixel_offset = 0xFFFFFFF0;
  EXPECT_EQ(read_bytes(bitmap_file(far, {}, {1, 2, 3, 4, 5, 6, 7, 8})).pixels, byte_block(8, 0));

  // a palette cut after 3 of 16 entries: the rest are zero
  const byte_block three = colour_palette(3);
  bitmap_file_fields short_palette = header_of(1, 1, 8, 16);
  short_palette.pixel_offset = 54 + 64;
  const read_result p = read_bytes(bitmap_file(short_palette, three, {}));
  EXPECT_EQ(p.palette_count, 16u);
  byte_block expected = three;
  expected.resize(64, 0);
  expected.resize(1100, 0xEE);
  EXPECT_EQ(p.palette, expected);

  // a file that ends inside its headers: the missing fields read as zero
  byte_block stub = bitmap_file(header_of(2, 2, 32), {}, {});
  stub.resize(26);  // bit count and beyond are gone
  const read_result s = read_bytes(stub);
  EXPECT_EQ(s.width, 2u);
  EXPECT_EQ(s.bytes_per_pixel, 0u);
  EXPECT_EQ(s.byte_size, 0u);

  // an empty file
  const read_result e = read_bytes({});
  EXPECT_EQ(e.width | e.height | e.byte_size, 0u);
}

TEST_F(BitmapReader, RefusesSizesThatDoNotFitIn32Bits) {
  struct refused_case {
    const char* what;
    std::int32_t width, height;
    std::uint16_t bit_count;
    std::uint32_t flags;
    const char* line;
  };
  const refused_case cases[] = {
      // 32768 x 32768 x 4 is 2^32, which would wrap to an empty block
      {"block wraps", 32768, 32768, 32, 0, "32768 x 32768 pixels at 32 bits"},
      // a row of more than 2^32 bytes, even with no rows to fill
      {"row wraps", 0x7FFFFFFF, 0, 32, 0, "2147483647 x 0 pixels at 32 bits"},
      // the most negative width has a magnitude of 2^31
      {"most negative width", INT32_MIN, 2, 8, 0, "2147483648 x 2 pixels at 8 bits"},
      {"most negative height", 4, INT32_MIN, 16, 0, "4 x 2147483648 pixels at 16 bits"},
      // an 8-bit block that fits, whose 3-byte expansion does not
      {"expanded row wraps", 0x60000000, 0, 8, expand_8_to_24, "1610612736 x 0 pixels at 8 bits"},
      {"expansion wraps", 0x10000, 0x8000, 8, expand_8_to_24, "65536 x 32768 pixels at 8 bits"},
      {"huge depth", 0x10000, 0x10000, 0xFFF8, 0, "65536 x 65536 pixels at 65528 bits"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path(), bitmap_file(header_of(c.width, c.height, c.bit_count), {}, {1, 2, 3, 4}));
    const ended_run run = catch_run_end([&] { read_from(path(), c.flags); });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.err, path() + ": image of " + c.line + " per pixel is too large\n");
  }
}

TEST_F(BitmapReader, EndsTheRunWhenTheFileCannotBeOpenedOrRead) {
  const std::string missing = (folder.path() / "missing.bmp").string();
  const ended_run open = catch_run_end([&] { read_from(missing, 0); });
  EXPECT_TRUE(open.ended);
  EXPECT_EQ(open.status, -1);
  EXPECT_EQ(open.err, "Could not open " + missing + " (No such file or directory)\n");

  // a folder opens but cannot be read
  const std::string folder_path = folder.path().string();
  const ended_run read = catch_run_end([&] { read_from(folder_path, 0); });
  EXPECT_TRUE(read.ended);
  EXPECT_EQ(read.status, -1);
  EXPECT_EQ(read.err, "Could not read " + folder_path + " (Is a directory)\n");
}

// A path's control bytes are shown escaped in every line the reader gives,
// so that a name can neither break the line nor drive the terminal.
TEST_F(BitmapReader, ShowsControlBytesOfThePathEscaped) {
  const byte_block deep = bitmap_file(header_of(1, 1, 24), {}, {9, 9, 9, 9});
  const byte_block huge = bitmap_file(header_of(0x10000, 0x10000, 0xFFF8), {}, {1, 2, 3, 4});
  const std::string base = folder.path().string() + "/";
  struct shown_case {
    const char* what;
    std::string name;  // under the folder
    const byte_block* file;
    std::uint32_t flags;
    std::string line;  // after the folder
  };
  const shown_case cases[] = {
      {"a failed open", "gone\n.bmp", nullptr, 0,
       "Could not open " + base + "gone\\n.bmp (No such file or directory)\n"},
      {"a failed read", "dir\033[2K", nullptr, 0,
       "Could not read " + base + "dir\\033[2K (Is a directory)\n"},
      {"a refused depth", "deep\r.bmp", &deep, reject_24_bit,
       base + "deep\\r.bmp: Unsupported color depth (24-bit)\n"},
      {"a picture too large", "huge\t.bmp", &huge, 0,
       base + "huge\\t.bmp: image of 65536 x 65536 pixels at 65528 bits per pixel is too "
              "large\n"},
  };
  for (const shown_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file_path = base + c.name;
    if (c.file != nullptr) write_file(file_path, *c.file);
    if (c.line.starts_with("Could not read")) std::filesystem::create_directory(file_path);
    const ended_run run = catch_run_end([&] { read_from(file_path, c.flags); });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.err, c.line);
    if (c.file != nullptr) {
      const bitmap_picture picture =
          read_bitmap_bytes({c.file->data(), c.file->size()}, c.flags, file_path);
      EXPECT_EQ(picture.refusal, c.line);
    }
  }
}

// The reader of bytes in memory reads what the reader of files reads: the
// same block and sizes for every kind of file above, the same line where
// the file reader ends the run, and it ends nothing itself.
TEST_F(BitmapReader, BytesInMemoryReadAsTheFile) {
  struct same_case {
    const char* what;
    byte_block file;
    std::uint32_t flags;
  };
  bitmap_file_fields top_down = header_of(2, -3, 32);
  bitmap_file_fields far = header_of(2, 1, 32);
  far.pixel_offset = 0xFFFFFFF0;
  byte_block stub = bitmap_file(header_of(2, 2, 32), {}, {});
  stub.resize(26);
  const same_case cases[] = {
      {"32 bits, bottom-up", bitmap_file(header_of(3, 2, 32), {}, noise_bytes(24, 5)), 0},
      {"32 bits, top-down", bitmap_file(top_down, {}, noise_bytes(24, 5)), 0},
      {"24 bits, padded rows", bitmap_file(header_of(3, 2, 24), {}, noise_bytes(24, 5)), 0},
      {"8 bits, expanded",
       bitmap_file(header_of(3, 2, 8, 4), colour_palette(4), {0, 1, 2, 0, 3, 2, 1, 0}),
       expand_8_to_24},
      {"pixels cut short", bitmap_file(header_of(2, 2, 32), {}, {1, 2, 3, 4, 5, 6}), 0},
      {"pixels past the end", bitmap_file(far, {}, {1, 2, 3}), 0},
      {"cut inside the headers", stub, 0},
      {"empty", {}, 0},
      {"refused depth", bitmap_file(header_of(2, 2, 24), {}, noise_bytes(16, 5)), reject_24_bit},
      {"too large", bitmap_file(header_of(32768, 32768, 32), {}, {1, 2, 3, 4}), 0},
  };
  for (const same_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path(), c.file);
    read_result from_file;
    const ended_run run = catch_run_end([&] { from_file = read_from(path(), c.flags, false); });
    const bitmap_picture picture =
        read_bitmap_bytes({c.file.data(), c.file.size()}, c.flags, path());
    EXPECT_EQ(picture.refusal, run.err);
    if (run.ended) {
      EXPECT_EQ(picture.pixels, nullptr);
      continue;
    }
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_EQ(byte_block(picture.pixels.get(), picture.pixels.get() + picture.byte_size),
              from_file.pixels);
    EXPECT_EQ(picture.width, from_file.width);
    EXPECT_EQ(picture.height, from_file.height);
    EXPECT_EQ(picture.bytes_per_pixel, from_file.bytes_per_pixel);
    EXPECT_EQ(picture.stride, from_file.stride);
  }
}

}  // namespace
