#include "texture/texture_write_back.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mixed_archive.h"
#include "phyr_builder.h"
#include "swizzle_index.h"
#include "test_noise.h"
#include "texture/convert_texture.h"

namespace {

shared_block block_of(const bytes& data) {
  std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[data.size()]);
  std::memcpy(block.get(), data.data(), data.size());
  return block;
}

// The file convert_texture writes for the container, whole.
bytes converted(const bytes& container) {
  const texture_file file = convert_texture(
      block_of(container), static_cast<std::uint32_t>(container.size()), "tex/rock.phyre");
  bytes out;
  for (const file_part& part : file.parts)
    out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  return out;
}

bytes swizzled_container(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  return argb8_container(width, height, true, seed);
}

texture_write_back back_of(const bytes& container, const bytes& copy) {
  return write_texture_back(block_of(container), static_cast<std::uint32_t>(container.size()),
                            "tex/rock.phyre", {copy.data(), copy.size()});
}

// A bitmap's pixels put back where the PS3 order takes them from: picture
// pixel (x, y), y counted from the bitmap's bottom row, becomes container
// pixel swizzled_index(x, y), computed the plain way, for sizes the order
// covers, square, wide and tall.
TEST(TextureWriteBack, SwizzledPixelsGoWhereThePlainOrderSays) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{2, 2},  {8, 8},  {8, 4},
                                                           {4, 16}, {32, 8}, {2, 16}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const bytes container = swizzled_container(width, height, width * 7 + height);
    bytes copy = converted(container);
    const bytes picture = noise_bytes(std::size_t{width} * height * 4, 99);
    std::copy(picture.begin(), picture.end(), copy.begin() + 54);
    const texture_write_back back = back_of(container, copy);
    ASSERT_EQ(back.verdict, write_back_verdict::written_back) << back.what;
    EXPECT_EQ(back.offset, 200u + 43u);
    ASSERT_EQ(back.texture.size(), picture.size());
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t from = (std::size_t{y} * width + x) * 4;
        const std::size_t to = static_cast<std::size_t>(swizzled_index(width, height, x, y)) * 4;
        EXPECT_EQ(bytes(back.texture.begin() + to, back.texture.begin() + to + 4),
                  bytes(picture.begin() + from, picture.begin() + from + 4))
            << "pixel " << x << ", " << y;
      }
    }
  }
}

// For sizes the order cannot fill, what it reaches goes back and converts
// again into the edited picture; the container's pixels it never reads
// stay as they were.
TEST(TextureWriteBack, SwizzledSizesTheOrderCannotFillGoBackWhereItReaches) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{5, 5},  {6, 4},  {4, 6},
                                                           {12, 4}, {10, 4}, {9, 9}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const bytes container = swizzled_container(width, height, width + height);
    const bytes copy = converted(container);
    bytes edit = copy;
    // Every pixel the conversion wrote (none is zero in noise) gets new bytes.
    for (std::size_t p = 54; p < edit.size(); p += 4) {
      if (std::memcmp(edit.data() + p, "\0\0\0\0", 4) != 0) edit[p] ^= 0x5A;
    }
    const texture_write_back back = back_of(container, edit);
    ASSERT_EQ(back.verdict, write_back_verdict::written_back) << back.what;
    bytes now = container;
    std::copy(back.texture.begin(), back.texture.end(), now.begin() + back.offset);
    EXPECT_EQ(converted(now), edit);
    // Source pixels nobody reads: as many as the picture's zero pixels.
    std::size_t kept = 0, zero = 0;
    for (std::size_t p = 0; p < back.texture.size(); p += 4) {
      kept += std::memcmp(back.texture.data() + p, container.data() + back.offset + p, 4) == 0;
      zero += std::memcmp(copy.data() + 54 + p, "\0\0\0\0", 4) == 0;
    }
    EXPECT_EQ(kept, zero);
  }
}

// The verdicts before any refusal: a container without a texture has no
// copy, the copy dunmarrow wrote is the same, a file of another kind at
// the name is no copy at all.
TEST(TextureWriteBack, TellsNoCopySameAndNotACopy) {
  const bytes container = swizzled_container(4, 4, 3);
  const bytes copy = converted(container);
  EXPECT_EQ(back_of(container, copy).verdict, write_back_verdict::same);
  EXPECT_EQ(back_of(container, copy).copy_path, "tex/rock.bmp");
  EXPECT_EQ(back_of(container, to_bytes("DDS not a bitmap")).verdict,
            write_back_verdict::not_a_copy);
  EXPECT_EQ(back_of(to_bytes("PHYR and nothing more"), copy).verdict, write_back_verdict::no_copy);
  phyr_texture dropped;
  dropped.tag = "ARGB8";
  dropped.width = 100;
  dropped.height = 100;  // pixels beyond the container: no copy is written
  EXPECT_EQ(back_of(build_phyr(dropped), copy).verdict, write_back_verdict::no_copy);
}

}  // namespace
