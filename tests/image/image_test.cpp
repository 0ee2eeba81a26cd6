/*
 * Checks how an image record looks after construction, allocation, copying, assignment and
 * vertical flipping. Most tests start from a decorated picture whose name, spare words, palette
 * and palette count are set, so that a field lost or wrongly reset shows up. Pixel blocks are
 * compared by content through a vector, while separate pointer checks tell whether a block is
 * shared, kept or absent. Several tests take a copy before an operation and compare the whole
 * record with it afterwards, so they lean on copying being right.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "f_picture.h"

namespace {

// Copies byte_size bytes out, so that blocks compare by value. A null block and a zero-length one
// both come back empty; tests that must tell them apart look at the pointer itself.
std::vector<std::uint8_t> block_of(const image& picture) {
  if (picture.pixels == nullptr) return {};
  return std::vector<std::uint8_t>(picture.pixels, picture.pixels + picture.byte_size);
}

bool palette_is_zero(const image& picture) {
  for (std::uint8_t b : picture.palette) {
    if (b != 0) return false;
  }
  return true;
}

// An F picture with every other field set to something recognisable.
image decorated_f() {
  const std::vector<std::uint8_t> source = f_picture::top_down();
  // The source vector dies when this function returns, so the picture has to hold its own copy of
  // the bytes.
  image picture(f_picture::width, f_picture::height, source.data());
  picture.name = "letter F";
  picture.spare_word_0 = 0x11111111;
  picture.spare_word_1 = 0x22222222;
  // The product is cut to a byte: entry 1 is 7, entry 37 is 259 - 256 = 3. Entry 0 is 0, so only
  // later entries can show that a palette was cleared.
  for (std::size_t i = 0; i < sizeof picture.palette; ++i)
    picture.palette[i] = static_cast<std::uint8_t>(i * 7);
  picture.palette_count = 77;
  return picture;
}

// Compares pixel contents, not addresses, so a deep copy counts as the same. The palette is
// compared over its full size, whatever palette_count says.
void expect_same_record(const image& a, const image& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.bytes_per_pixel, b.bytes_per_pixel);
  EXPECT_EQ(a.stride, b.stride);
  EXPECT_EQ(a.byte_size, b.byte_size);
  EXPECT_EQ(block_of(a), block_of(b));
  EXPECT_EQ(a.spare_word_0, b.spare_word_0);
  EXPECT_EQ(a.spare_word_1, b.spare_word_1);
  EXPECT_EQ(a.palette_count, b.palette_count);
  EXPECT_EQ(std::memcmp(a.palette, b.palette, sizeof a.palette), 0);
}

TEST(Image, StartsEmpty) {
  image picture;
  EXPECT_EQ(picture.name, "");
  // The OR is zero only if each of the fields in it is zero.
  EXPECT_EQ(picture.width | picture.height | picture.bytes_per_pixel | picture.stride |
                picture.byte_size | picture.spare_word_0 | picture.spare_word_1 |
                picture.palette_count,
            0u);
  EXPECT_EQ(picture.pixels, nullptr);
  EXPECT_TRUE(palette_is_zero(picture));
}

TEST(Image, ConstructionSizesAndCopiesTheBlock) {
  std::vector<std::uint8_t> source(20);
  std::iota(source.begin(), source.end(), std::uint8_t{1});
  struct construction_case {
    std::uint32_t width, height;
    const std::uint8_t* source;
    std::uint32_t stride, byte_size;
    std::vector<std::uint8_t> block;
  };
  const construction_case cases[] = {
      // copies exactly byte_size bytes of a longer source
      {2, 2, source.data(), 8, 16, std::vector<std::uint8_t>(source.begin(), source.begin() + 16)},
      // a null source gives a zero-filled block
      {3, 2, nullptr, 12, 24, std::vector<std::uint8_t>(24, 0)},
      // no pixels at all still gives a (zero-length) block
      {0, 5, nullptr, 0, 0, {}},
      {5, 0, source.data(), 20, 0, {}},
  };
  for (const construction_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    image picture(c.width, c.height, c.source);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.bytes_per_pixel, 4u);
    EXPECT_EQ(picture.stride, c.stride);
    EXPECT_EQ(picture.byte_size, c.byte_size);
    // Even 0 bytes must give a non-null block here, unlike a copy of such a picture, which has
    // none.
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_NE(picture.pixels, c.source);  // the caller keeps its buffer
    EXPECT_EQ(block_of(picture), c.block);
    EXPECT_EQ(picture.name, "");
    EXPECT_TRUE(palette_is_zero(picture));
    EXPECT_EQ(picture.palette_count, 0u);
  }
}

TEST(Image, RefusesDimensionsWhoseBlockWouldNotFitIn32Bits) {
  struct dimensions {
    std::uint32_t width, height;
  };
  // For 65536 x 16385 the size is 4 * 65536 * 16385 = 4295229440 bytes, which would wrap to
  // 262144, a single row.
  const dimensions refused[] = {
      {32768, 32768},            // exactly 2^32 bytes: wraps to 0 in 32 bits
      {0x40000000, 1},           // the row alone wraps to 0
      {0x40000000, 0},           // no rows, but a stride that would wrap
      {65536, 16385},            // just past 2^32
      {0xFFFFFFFF, 0xFFFFFFFF},  // overflows even 64-bit width*4*height
  };
  for (const dimensions& d : refused) {
    SCOPED_TRACE(testing::Message() << d.width << "x" << d.height);
    EXPECT_THROW(image(d.width, d.height, nullptr), std::length_error);

    // allocate() refuses them too and leaves the record as it was
    image picture = decorated_f();
    // Taken before the failing call: when allocate() throws, it must not yet have changed a field
    // or given up the old block.
    const image before = picture;
    EXPECT_THROW(picture.allocate(d.width, d.height, nullptr), std::length_error);
    expect_same_record(picture, before);
  }
  // the largest stride there is, with no rows, is no refusal
  image widest(0x3FFFFFFF, 0, nullptr);
  // 0x3FFFFFFF * 4 is 0xFFFFFFFC; one column more is the 0x40000000 refused above.
  EXPECT_EQ(widest.stride, 0xFFFFFFFCu);
  EXPECT_EQ(widest.byte_size, 0u);
}

TEST(Image, AllocateReplacesThePixelsAndKeepsNameAndPalette) {
  image picture = decorated_f();
  const std::uint8_t source[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  picture.allocate(1, 2, source);
  EXPECT_EQ(picture.width, 1u);
  EXPECT_EQ(picture.height, 2u);
  EXPECT_EQ(picture.stride, 4u);
  EXPECT_EQ(block_of(picture), std::vector<std::uint8_t>(source, source + 8));
  // The spare words were non-zero before, so allocate() itself must clear them.
  EXPECT_EQ(picture.spare_word_0, 0u);
  EXPECT_EQ(picture.spare_word_1, 0u);
  EXPECT_EQ(picture.name, "letter F");
  EXPECT_EQ(picture.palette_count, 77u);
  EXPECT_EQ(picture.palette[1], 7);
}

TEST(Image, CopiesAreDeep) {
  const image source = decorated_f();
  const std::vector<std::uint8_t> original = block_of(source);

  image constructed(source);
  // Starts with a 16-byte block, so the assignment has to replace it with one of 60 bytes.
  image assigned(2, 2, nullptr);
  assigned = source;
  for (image* copy : {&constructed, &assigned}) {
    expect_same_record(*copy, source);
    // Stops the test here if the block is shared, since the writes below would then change the
    // source.
    ASSERT_NE(copy->pixels, source.pixels);
    copy->pixels[0] ^= 0xFF;
    copy->pixels[source.byte_size - 1] ^= 0xFF;
    copy->palette[0] ^= 0xFF;
  }
  EXPECT_EQ(block_of(source), original);
  EXPECT_EQ(source.palette[0], 0);
}

TEST(Image, AssigningAPictureWithoutBytesLeavesNoBlock) {
  // The first source has a null block, the second a zero-length one and a height of 5; both must
  // copy to a null block.
  for (const image& source : {image(), image(0, 5, nullptr)}) {
    image target = decorated_f();
    target = source;
    EXPECT_EQ(target.pixels, nullptr);
    EXPECT_EQ(target.byte_size, 0u);
    EXPECT_EQ(target.height, source.height);
    EXPECT_EQ(target.name, "");
    EXPECT_TRUE(palette_is_zero(target));

    image copied(source);
    EXPECT_EQ(copied.pixels, nullptr);
  }
}

TEST(Image, SelfAssignmentChangesNothing) {
  image picture = decorated_f();
  const image before = picture;
  // Kept to show that the very same block stays in use. An assignment that freed it before copying
  // would read its own freed bytes.
  const std::uint8_t* block = picture.pixels;
  image& alias = picture;
  picture = alias;
  EXPECT_EQ(picture.pixels, block);
  expect_same_record(picture, before);
}

TEST(Image, FlipVerticalReversesTheRowsOnly) {
  image picture = decorated_f();
  const image before = picture;
  picture.flip_vertical();
  // Rows 0 and 4 change places, as do 1 and 3, while row 2 stays in the middle.
  EXPECT_EQ(block_of(picture), f_picture::bottom_up());

  // everything but the pixel bytes stays
  std::memcpy(picture.pixels, before.pixels, before.byte_size);
  // With the unflipped bytes put back, a difference can only come from another field.
  expect_same_record(picture, before);
}

TEST(Image, FlipVerticalOfOneRowOrNoneChangesNothing) {
  const std::vector<std::uint8_t> row = f_picture::row(1);
  image one_row(f_picture::width, 1, row.data());
  one_row.flip_vertical();
  EXPECT_EQ(block_of(one_row), row);

  image no_rows(3, 0, nullptr);
  no_rows.flip_vertical();
  EXPECT_EQ(no_rows.byte_size, 0u);

  image empty;
  empty.flip_vertical();
  EXPECT_EQ(empty.pixels, nullptr);

  // Width 0 and 2^32 - 1 rows (an ARGB8 texture can say so): rows of no
  // bytes, so there is nothing to swap, and the flip must not walk them
  // (found by fuzzing: billions of empty swaps).
  image no_columns(0, 0xFFFFFFFF, nullptr);
  no_columns.flip_vertical();
  // A stride of 0 times any height is 0 bytes, so the size check accepts this picture, and the
  // flip must leave its height alone.
  EXPECT_EQ(no_columns.height, 0xFFFFFFFFu);
  EXPECT_EQ(no_columns.byte_size, 0u);

  image twice = decorated_f();
  twice.flip_vertical();
  twice.flip_vertical();
  EXPECT_EQ(block_of(twice), f_picture::top_down());
}

}  // namespace
