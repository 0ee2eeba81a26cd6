#include "texture/argb8_texture.h"

#include <gtest/gtest.h>

#include <string>

#include "composed_bytes.h"
#include "phyr_builder.h"

namespace {

constexpr std::size_t bitmap_header_size = 54;

// Pixel k of the container holds the bytes (k, 0x40 + k, 0x80 + k, 0xC0 + k):
// four different bytes, so a reordering inside a pixel shows.
bytes numbered_pixels(std::uint32_t count) {
  bytes out;
  for (std::uint32_t k = 0; k < count; ++k) {
    for (std::uint8_t lane : {0x00, 0x40, 0x80, 0xC0})
      out.push_back(static_cast<std::uint8_t>(lane + k));
  }
  return out;
}

bytes pixels_in_order(std::initializer_list<std::uint32_t> order) {
  bytes all = numbered_pixels(64);
  bytes out;
  for (std::uint32_t k : order) out.insert(out.end(), all.begin() + 4 * k, all.begin() + 4 * k + 4);
  return out;
}

// No codec is registered here: the program reaches the bitmap composer
// without the registry.
class Argb8Texture : public testing::Test {
 protected:
  // Converts the container (the program's copy of it, let go of at once:
  // the file's parts keep what they point into) and returns the count of
  // diagnostic lines that would go out before the file.
  std::uint32_t convert(const bytes& container, std::uint32_t width, std::uint32_t height,
                        std::uint32_t length) {
    texture_info texture{texture_kind::argb8, 200, width, height};
    out_ = compose_argb8_bitmap(shared_copy(container), length, texture, "tex/t.bmp");
    EXPECT_EQ(out_.run_end_line, "");
    return out_.diagnostics;
  }
  bool written() const { return !out_.dropped && !out_.parts.empty(); }
  bytes pixels_written() const {
    bytes file = joined(out_.parts);
    return file.size() < bitmap_header_size ? bytes{}
                                            : bytes(file.begin() + bitmap_header_size, file.end());
  }
  std::size_t file_size() const { return joined(out_.parts).size(); }

  argb8_bitmap out_;
};

TEST_F(Argb8Texture, SizeTest) {
  struct size_case {
    std::uint32_t width, height;
    std::int64_t length_change;  // against exactly tag + 43 + width x height x 4
    bool written;
  };
  const size_case cases[] = {
      {2, 2, 0, true},            // ends exactly at the buffer's end
      {2, 2, -1, false},          // one byte short
      {32768, 32768, 0, false},   // 2^32 bytes must not wrap to 0
      {0x40000000, 1, 0, false},  // 2^32 again, the other way round
      {0x40000000, 0, 0, false},  // no pixels, but a row no image can hold
      {0, 0x40000000, 0, true},   // no pixels and rows of 0 bytes: an empty bitmap
  };
  for (const size_case& c : cases) {
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = c.width,
                                  .height = c.height,
                                  .swizzle_mark = 0,
                                  .data = numbered_pixels(4),
                                  .tag_offset = 200});
    std::uint64_t needed = 243 + std::uint64_t{c.width} * c.height * 4;
    std::uint32_t length = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(needed + c.length_change, container.size()));
    EXPECT_EQ(convert(container, c.width, c.height, length), 0u);
    EXPECT_EQ(written(), c.written) << c.width << "x" << c.height << " " << c.length_change;
    if (c.written) {
      EXPECT_EQ(pixels_written(), numbered_pixels(c.width * c.height));
    }
  }
}

TEST_F(Argb8Texture, OnlyTheWholeMarkSwizzles) {
  // 4 x 2, swizzled: two 2 x 2 leaves side by side, then the flip.
  const bytes swizzled = pixels_in_order({0, 1, 4, 5, 2, 3, 6, 7});
  struct mark_case {
    std::uint32_t mark;
    bool swizzled;
  };
  const mark_case cases[] = {
      {0x00018529, true},   // the bytes 00 01 85 29
      {0x00018528, false},  // one bit off
      {0x29850100, false},  // the right bytes in the wrong order
      {0x00000000, false},
  };
  for (const mark_case& c : cases) {
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = 4,
                                  .height = 2,
                                  .swizzle_mark = c.mark,
                                  .data = numbered_pixels(8),
                                  .tag_offset = 200});
    const bytes before = container;
    EXPECT_EQ(convert(container, 4, 2, static_cast<std::uint32_t>(container.size())), 0u);
    EXPECT_EQ(pixels_written(), c.swizzled ? swizzled : numbered_pixels(8)) << std::hex << c.mark;
    EXPECT_EQ(container, before) << "the entry's buffer is only read";
  }
}

TEST_F(Argb8Texture, ZeroSidesWriteAnEmptyBitmap) {
  struct zero_case {
    std::uint32_t width, height;
    std::uint32_t diagnostics;
  };
  const zero_case cases[] = {
      {0, 5, 0},  // no pixels, nothing to reorder
      {5, 0, 0},
      {0, 0, 1},  // the block step sees the empty block once
  };
  for (const zero_case& c : cases) {
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = c.width,
                                  .height = c.height,
                                  .swizzle_mark = 0x00018529,
                                  .data = {},
                                  .tag_offset = 200});
    EXPECT_EQ(convert(container, c.width, c.height, static_cast<std::uint32_t>(container.size())),
              c.diagnostics);
    EXPECT_TRUE(written()) << c.width << "x" << c.height;
    EXPECT_EQ(file_size(), bitmap_header_size);
  }
}

}  // namespace
