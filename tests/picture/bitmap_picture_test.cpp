#include "picture/bitmap_picture.h"

#include <gtest/gtest.h>

#include "picture/editor_picture.h"
#include "picture_test_files.h"

namespace {

using namespace picture_files;

using pixel_fn = std::function<bytes(std::uint32_t, std::uint32_t)>;

bitmap_description bitmap(std::uint16_t bit_count, std::uint32_t info_size,
                          std::uint32_t compression, std::vector<std::uint32_t> masks,
                          bool top_down, pixel_fn pixel) {
  bitmap_description d;
  d.bit_count = bit_count;
  d.info_size = info_size;
  d.compression = compression;
  d.masks = std::move(masks);
  d.top_down = top_down;
  d.pixel = std::move(pixel);
  return d;
}

// The stored bytes: blue, green, red, and a fourth byte of the caller's.
pixel_fn bgr(bool fourth) {
  return [fourth](std::uint32_t x, std::uint32_t y) {
    const rgba_pixel c = colour(x, y);
    return fourth ? bytes{c[2], c[1], c[0], c[3]} : bytes{c[2], c[1], c[0]};
  };
}
rgba_pixel opaque(std::uint32_t x, std::uint32_t y) {
  const rgba_pixel c = colour(x, y);
  return {c[0], c[1], c[2], 0xFF};
}

struct bitmap_case {
  const char* fault;  // what a reader that fails the row does wrong
  bitmap_description file;
  const char* kind;
  bool has_alpha;
  std::function<rgba_pixel(std::uint32_t, std::uint32_t)> expected;
};

TEST(BitmapPicture, ReadsEachDepthAndMaskAsItsPixels) {
  constexpr std::uint32_t rgbx[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  const bitmap_case cases[] = {
      // Rows left bottom-up, blue and red exchanged, or the row padding read
      // as pixels (18 bytes of a row, 20 stored).
      {"24-bit", bitmap(24, 40, 0, {}, false, bgr(false)), "a 24-bit bitmap", false, opaque},
      // Rows stored top-down turned over.
      {"24-bit top-down", bitmap(24, 40, 0, {}, true, bgr(false)), "a 24-bit bitmap", false,
       opaque},
      // The unpacker's own bitmaps given no alpha.
      {"32-bit", bitmap(32, 40, 0, {}, false, bgr(true)), "a 32-bit bitmap", true, colour},
      {"32-bit top-down", bitmap(32, 40, 0, {}, true, bgr(true)), "a 32-bit bitmap", true, colour},
      // GIMP's RGBX: a fourth byte under an alpha mask of 0 taken for alpha.
      {"RGBX masks in a V5 header", bitmap(32, 124, 3, {rgbx, rgbx + 4}, false, bgr(true)),
       "a 32-bit bitmap", false, opaque},
      // Masks that say BGRA read as anything else.
      {"BGRA masks in a V5 header",
       bitmap(32, 124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, true, bgr(true)),
       "a 32-bit bitmap", true, colour},
      // Masks ignored: bytes in R, G, B, A order read as B, G, R, A.
      {"RGBA masks in a V4 header",
       bitmap(32, 108, 3, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, false,
              [](std::uint32_t x, std::uint32_t y) {
                const rgba_pixel c = colour(x, y);
                return bytes{c[0], c[1], c[2], c[3]};
              }),
       "a 32-bit bitmap", true, colour},
      // Three masks behind a 40-byte header: the word after them (the
      // first pixel) read as an alpha mask, or the fourth byte as alpha.
      {"BI_BITFIELDS behind a 40-byte header",
       bitmap(32, 40, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, false, bgr(true)), "a 32-bit bitmap",
       false, opaque},
      // BI_ALPHABITFIELDS' fourth mask not read.
      {"BI_ALPHABITFIELDS behind a 40-byte header",
       bitmap(32, 40, 6, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, false,
              [](std::uint32_t x, std::uint32_t y) {
                const rgba_pixel c = colour(x, y);
                return bytes{c[3], c[2], c[1], c[0]};
              }),
       "a 32-bit bitmap", true, colour},
  };
  for (const bitmap_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const bytes file = bitmap_file(c.file);
    const picture_header header = read_picture_header(file);
    ASSERT_EQ(header.refusal, "");
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.width, width);
    EXPECT_EQ(header.height, height);
    EXPECT_EQ(header.has_alpha, c.has_alpha);
    const editor_picture picture = read_picture(file, header);
    ASSERT_EQ(picture.header.refusal, "");
    EXPECT_EQ(picture.rgba, rgba_of(c.expected));
    EXPECT_GE(header.decoded_bytes, picture.rgba.size());
  }
}

}  // namespace
