#include "texture/dds_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "composed_bytes.h"
#include "phyr_builder.h"

namespace {

// The header of a DXT5 texture of 256 x 128 pixels, written out by hand from
// the DDS layout: 32 little-endian words.
const std::array<std::uint8_t, 128> expected_dxt5_256x128 = {
    'D',  'D',  'S',  ' ',   // magic
    124,  0,    0,    0,     // dwSize
    0x07, 0x10, 0x0A, 0x00,  // dwFlags: CAPS|HEIGHT|WIDTH|PIXELFORMAT|MIPMAPCOUNT|LINEARSIZE
    128,  0,    0,    0,     // dwHeight
    0,    1,    0,    0,     // dwWidth (256)
    0,    0,    0,    0,     // dwPitchOrLinearSize
    0,    0,    0,    0,     // dwDepth
    1,    0,    0,    0,     // dwMipMapCount
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // dwReserved1[0..2]
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // dwReserved1[3..5]
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // dwReserved1[6..8]
    0,    0,    0,    0,    0, 0, 0, 0,              // dwReserved1[9..10]
    32,   0,    0,    0,                             // ddspf.dwSize
    5,    0,    0,    0,                             // ddspf.dwFlags: ALPHAPIXELS|FOURCC
    'D',  'X',  'T',  '5',                           // ddspf.dwFourCC
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // dwRGBBitCount, dwRBitMask, dwGBitMask
    0,    0,    0,    0,    0, 0, 0, 0,              // dwBBitMask, dwABitMask
    0x08, 0x10, 0x40, 0x00,                          // dwCaps: COMPLEX|TEXTURE|MIPMAP
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // dwCaps2..dwCaps4
    0,    0,    0,    0,                             // dwReserved2
};

TEST(DdsHeader, MatchesTheLayoutByteForByte) {
  texture_info texture{texture_kind::dxt5, 300, 256, 128};
  EXPECT_EQ(compose_dds_header(texture), expected_dxt5_256x128);

  // DXT1: only the FourCC differs; width and height go where they belong
  // even when one is 0 (a swap of the two would show here).
  texture = {texture_kind::dxt1, 300, 0x01020304, 0};
  std::array<std::uint8_t, 128> expected = expected_dxt5_256x128;
  expected[87] = '1';
  expected[12] = expected[13] = expected[14] = expected[15] = 0;
  expected[16] = 4, expected[17] = 3, expected[18] = 2, expected[19] = 1;
  EXPECT_EQ(compose_dds_header(texture), expected);
}

TEST(DdsTexture, WritesHeaderAndBlockDataUpToTheBufferEnd) {
  bytes blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  struct body_case {
    std::int64_t declared_length;
    std::size_t body_written;
  };
  const body_case cases[] = {
      {64, 64},          // exactly what is there
      {16, 16},          // less than is there: the rest is not the texture's
      {0, 0},            // the header alone
      {65, 64},          // runs past the buffer: what is there
      {0xFFFFFFFF, 64},  // a length no buffer backs
  };
  for (const body_case& c : cases) {
    phyr_texture texture{.tag = "DXT5",
                         .width = 16,
                         .height = 16,
                         .swizzle_mark = 0,
                         .data = blocks,
                         .tag_offset = 300,
                         .body_length = c.declared_length};
    bytes container = build_phyr(texture);
    shared_block data = shared_copy(container);
    const std::vector<file_part> parts =
        compose_dds_file(data, static_cast<std::uint32_t>(container.size()),
                         texture_info{texture_kind::dxt5, 300, 16, 16});
    data.reset();  // the parts keep what they point into
    bytes file = joined(parts);
    ASSERT_EQ(file.size(), 128 + c.body_written) << c.declared_length;
    bytes body(file.begin() + 128, file.end());
    EXPECT_EQ(body,
              bytes(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(c.body_written)));
    EXPECT_EQ(file[84], 'D');
    EXPECT_EQ(file[87], '5');
  }
}

}  // namespace
