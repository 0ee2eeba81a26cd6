// Pictures into DXT blocks: only the blocks whose pixels changed are
// encoded, a block decoders could all have given keeps its bytes, and
// DXT1's one-bit transparency is used only where a pixel is transparent.

#include "picture/dxt_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/dxt_decode.h"

namespace {

// An F of two colours on a background of half alpha, width x height (a
// multiple of 4 neither way, so that edge blocks are partial).
std::vector<std::uint8_t> f_picture(std::uint32_t width, std::uint32_t height,
                                    std::uint8_t background_alpha) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
      const bool stem = x >= 2 && x <= 4 && y >= 1;
      const bool bar = y >= 1 && (y <= 3 || (y >= 7 && y <= 8)) && x >= 2 && x < (y <= 3 ? 13 : 9);
      const std::uint8_t colour[4] = {static_cast<std::uint8_t>(stem  ? 200
                                                                : bar ? 40
                                                                      : 10 + x * 8),
                                      static_cast<std::uint8_t>(stem  ? 60
                                                                : bar ? 180
                                                                      : 20 + y * 6),
                                      90, stem || bar ? std::uint8_t{255} : background_alpha};
      std::memcpy(p, colour, 4);
    }
  }
  return rgba;
}

std::size_t blocks_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             std::size_t block_bytes) {
  std::size_t differing = 0;
  for (std::size_t at = 0; at < a.size(); at += block_bytes)
    differing += std::memcmp(a.data() + at, b.data() + at, block_bytes) != 0;
  return differing;
}

// Each row encodes a picture whole, decodes it as the container's texture,
// edits it and encodes only what changed.
TEST(DxtEncode, OnlyChangedBlocksAreEncoded) {
  struct edit_case {
    const char* fault;
    texture_kind kind;
    dxt_format format;
    int changed_x, changed_y;  // -1: no pixel changed
    int delta;                 // added to the changed pixel's red, or every channel when no pixel
    std::size_t changed_blocks;
  };
  const std::vector<edit_case> cases = {
      // An untouched export must leave the container byte for byte.
      {"DXT1 untouched", texture_kind::dxt1, dxt_format::dxt1, -1, -1, 0, 0},
      // Decoders round DXT by up to 2 levels: no generation of loss for it.
      {"DXT5 decoded 2 levels off everywhere", texture_kind::dxt5, dxt_format::dxt5, -1, -1, 2, 0},
      {"DXT5 decoded 3 levels off everywhere: every block", texture_kind::dxt5, dxt_format::dxt5,
       -1, -1, 3, 20},
      // One changed pixel must change one block, not its neighbours.
      {"DXT1, one pixel in the middle", texture_kind::dxt1, dxt_format::dxt1, 9, 5, 60, 1},
      {"DXT5, one pixel of the partial corner block", texture_kind::dxt5, dxt_format::dxt5, 17, 13,
       60, 1},
  };
  const std::uint32_t width = 18, height = 14;  // 5 x 4 blocks
  for (const edit_case& test : cases) {
    SCOPED_TRACE(test.fault);
    const std::vector<std::uint8_t> picture = f_picture(width, height, 128);
    const std::vector<std::uint8_t> blocks = encode_dxt(test.kind, picture, width, height);
    const std::vector<std::uint8_t> decoded = decode_dxt(test.format, width, height, blocks.data());
    std::vector<std::uint8_t> edited = decoded;
    if (test.changed_x < 0) {
      for (std::uint8_t& v : edited)
        v = static_cast<std::uint8_t>(v < 128 ? v + test.delta : v - test.delta);
    } else {
      std::uint8_t& red = edited[(std::size_t{static_cast<std::uint32_t>(test.changed_y)} * width +
                                  static_cast<std::uint32_t>(test.changed_x)) *
                                 4];
      red = static_cast<std::uint8_t>(red < 128 ? red + test.delta : red - test.delta);
    }
    for (const bool encode : {false, true}) {
      const dxt_encoding encoding =
          encode_changed_blocks(test.kind, blocks, decoded, edited, width, height, encode);
      EXPECT_EQ(encoding.changed_blocks, test.changed_blocks);
      if (!encode) {
        EXPECT_TRUE(encoding.blocks.empty());
        continue;
      }
      ASSERT_EQ(encoding.blocks.size(), blocks.size());
      EXPECT_EQ(blocks_differing(encoding.blocks, blocks, dxt_block_bytes(test.kind)),
                test.changed_blocks);
    }
  }
}

// DXT1's transparency goes only where the picture has a transparent pixel:
// every other pixel decodes opaque, and that one transparent.
TEST(DxtEncode, Dxt1TransparencyOnlyWhereAPixelIsTransparent) {
  const std::uint32_t width = 8, height = 8;
  std::vector<std::uint8_t> picture = f_picture(width, height, 255);
  const std::size_t hole = std::size_t{5} * width + 6;
  picture[hole * 4 + 3] = 0;
  const std::vector<std::uint8_t> blocks = encode_dxt(texture_kind::dxt1, picture, width, height);
  const std::vector<std::uint8_t> decoded =
      decode_dxt(dxt_format::dxt1, width, height, blocks.data());
  for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
    EXPECT_EQ(decoded[p * 4 + 3], p == hole ? 0 : 255) << "pixel " << p;
  }
}

}  // namespace
