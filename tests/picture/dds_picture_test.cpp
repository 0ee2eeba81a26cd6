#include "picture/dds_picture.h"

#include <gtest/gtest.h>

#include "picture/editor_picture.h"
#include "picture_test_files.h"

namespace {

using namespace picture_files;

// DXT blocks whose pixels decode exactly: red (565 0xF800) and blue
// (0x001F) in the letter's shape, and for DXT3 and DXT5 an alpha of each
// pixel's own.
constexpr rgba_pixel red = {0xFF, 0, 0, 0xFF};
constexpr rgba_pixel blue = {0, 0, 0xFF, 0xFF};

bool letter_at(std::uint32_t x, std::uint32_t y) {
  return x < width && y < height && in_letter(x, y);
}

// The colour block of the 4x4 pixels from (x0, y0); transparent: DXT1's
// three-colour form, the background its transparent black.
bytes colour_block(std::uint32_t x0, std::uint32_t y0, bool transparent) {
  bytes block(8, 0);
  store_le16(block.data(), transparent ? 0x001F : 0xF800);
  store_le16(block.data() + 2, transparent ? 0xF800 : 0x001F);
  std::uint32_t indices = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const bool letter = letter_at(x0 + i % 4, y0 + i / 4);
    const std::uint32_t index = transparent ? (letter ? 1 : 3) : (letter ? 0 : 1);
    indices |= index << (2 * i);
  }
  store_le32(block.data() + 4, indices);
  return block;
}
std::uint8_t dxt3_alpha(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>((x + 3 * y) % 16);
}

bytes dxt_blocks(dxt_format format, bool transparent = false) {
  bytes out;
  for (std::uint32_t y0 = 0; y0 < height; y0 += 4)
    for (std::uint32_t x0 = 0; x0 < width; x0 += 4) {
      if (format == dxt_format::dxt3) {
        std::uint64_t alpha = 0;
        for (std::uint32_t i = 0; i < 16; ++i)
          alpha |= std::uint64_t{dxt3_alpha(x0 + i % 4, y0 + i / 4)} << (4 * i);
        std::uint8_t word[8];
        store_le64(word, alpha);
        out.insert(out.end(), word, word + 8);
      } else if (format == dxt_format::dxt5) {
        // Alpha 255 (index 0) in the letter, 0 (index 1) around it.
        std::uint64_t indices = 0;
        for (std::uint32_t i = 0; i < 16; ++i)
          indices |= std::uint64_t{letter_at(x0 + i % 4, y0 + i / 4) ? 0u : 1u} << (3 * i);
        std::uint8_t word[8];
        store_le64(word, indices << 16 | 0x00FF);
        out.insert(out.end(), word, word + 8);
      }
      const bytes colour = colour_block(x0, y0, transparent);
      out.insert(out.end(), colour.begin(), colour.end());
    }
  return out;
}

rgba_pixel dxt_pixel(dxt_format format, bool transparent, std::uint32_t x, std::uint32_t y) {
  rgba_pixel p = in_letter(x, y) ? red : blue;
  if (format == dxt_format::dxt3) p[3] = static_cast<std::uint8_t>(dxt3_alpha(x, y) * 17);
  if (format == dxt_format::dxt5) p[3] = in_letter(x, y) ? 0xFF : 0;
  if (transparent && !in_letter(x, y)) p = {0, 0, 0, 0};
  return p;
}

// Levels below the largest, of bytes no level 0 has: a reader that takes
// one of them shows.
bytes smaller_levels(std::uint64_t size) { return bytes(size, 0xA7); }

// Uncompressed pixels stored in the order of the given channel indices
// (0 red, 1 green, 2 blue, 3 alpha, 4 a byte of noise).
bytes stored_pixels(std::vector<int> order, std::uint32_t w = width, std::uint32_t h = height) {
  bytes out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const rgba_pixel c = colour(x % width, y % height);
      for (int channel : order)
        out.push_back(channel == 4 ? static_cast<std::uint8_t>(0x5A ^ x) : c[channel]);
    }
  return out;
}

dds_description dxt_dds(const char* fourcc, bytes data, std::uint32_t mipmaps = 0) {
  dds_description d;
  d.fourcc = fourcc;
  d.data = std::move(data);
  d.mipmaps = mipmaps;
  return d;
}
dds_description dx10_dds(std::uint32_t format, bytes data, std::uint32_t mipmaps = 0) {
  dds_description d = dxt_dds("DX10", std::move(data), mipmaps);
  d.dx10[0] = format;
  return d;
}
dds_description rgb_dds(std::uint32_t bit_count, std::array<std::uint32_t, 4> masks, bytes data,
                        std::uint32_t mipmaps = 0) {
  dds_description d;
  d.fourcc = nullptr;
  d.pixel_flags = masks[3] != 0 ? 0x41 : 0x40;
  d.bit_count = bit_count;
  d.masks = masks;
  d.data = std::move(data);
  d.mipmaps = mipmaps;
  return d;
}
template <class... T>
bytes joined(bytes first, T... rest) {
  (first.insert(first.end(), rest.begin(), rest.end()), ...);
  return first;
}

struct dds_case {
  const char* fault;  // what a reader that fails the row does wrong
  dds_description file;
  const char* kind;
  dxt_format blocks;
  bool has_alpha;
  std::uint32_t levels;
  std::function<rgba_pixel(std::uint32_t, std::uint32_t)> expected;
};

TEST(DdsPicture, ReadsTheLargestLevelOfEachFormat) {
  using f = dxt_format;
  const auto dxt = [](f format, bool transparent = false) {
    return [format, transparent](std::uint32_t x, std::uint32_t y) {
      return dxt_pixel(format, transparent, x, y);
    };
  };
  const auto opaque = [](std::uint32_t x, std::uint32_t y) {
    rgba_pixel c = colour(x, y);
    c[3] = 0xFF;
    return c;
  };
  // The levels below 6 x 10: 3 x 5 (2 blocks), 1 x 2 and 1 x 1 (a block each).
  const bytes dxt1_below = smaller_levels(4 * 8), dxt5_below = smaller_levels(4 * 16);
  const bytes rgba_below = smaller_levels((15 + 2 + 1) * 4),
              rgb_below = smaller_levels((15 + 2 + 1) * 3);
  const dds_case cases[] = {
      // Partial blocks at the right and bottom edges misplaced; DXT1's
      // blocks of 8 bytes walked as 16.
      {"DXT1", dxt_dds("DXT1", dxt_blocks(f::dxt1)), "a DDS of DXT1 blocks", f::dxt1, false, 1,
       dxt(f::dxt1)},
      // DXT1's three-colour form (its one-bit transparency) decoded as four colours.
      {"DXT1 with transparency", dxt_dds("DXT1", dxt_blocks(f::dxt1, true)), "a DDS of DXT1 blocks",
       f::dxt1, false, 1, dxt(f::dxt1, true)},
      // Explicit alpha nibbles read from the wrong end.
      {"DXT3", dxt_dds("DXT3", dxt_blocks(f::dxt3)), "a DDS of DXT3 blocks", f::dxt3, true, 1,
       dxt(f::dxt3)},
      {"DXT5", dxt_dds("DXT5", dxt_blocks(f::dxt5)), "a DDS of DXT5 blocks", f::dxt5, true, 1,
       dxt(f::dxt5)},
      // A smaller level taken, or the chain refused.
      {"DXT1 with mipmaps", dxt_dds("DXT1", joined(dxt_blocks(f::dxt1), dxt1_below), 4),
       "a DDS of DXT1 blocks", f::dxt1, false, 4, dxt(f::dxt1)},
      {"DXT5 with mipmaps", dxt_dds("DXT5", joined(dxt_blocks(f::dxt5), dxt5_below), 4),
       "a DDS of DXT5 blocks", f::dxt5, true, 4, dxt(f::dxt5)},
      // The extended header's 20 bytes read as pixels, or its formats not known.
      {"DX10 BC1", dx10_dds(71, dxt_blocks(f::dxt1)), "a DDS of DXT1 blocks", f::dxt1, false, 1,
       dxt(f::dxt1)},
      {"DX10 BC2 sRGB", dx10_dds(75, dxt_blocks(f::dxt3)), "a DDS of DXT3 blocks", f::dxt3, true, 1,
       dxt(f::dxt3)},
      {"DX10 BC3 typeless with mipmaps", dx10_dds(76, joined(dxt_blocks(f::dxt5), dxt5_below), 4),
       "a DDS of DXT5 blocks", f::dxt5, true, 4, dxt(f::dxt5)},
      // Masks ignored: each byte order read as another.
      {"A8R8G8B8", rgb_dds(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, stored_pixels({2, 1, 0, 3})),
       "an uncompressed DDS", f::none, true, 1, colour},
      // A fourth byte without an alpha mask taken for alpha.
      {"X8R8G8B8", rgb_dds(32, {0xFF0000, 0xFF00, 0xFF, 0}, stored_pixels({2, 1, 0, 4})),
       "an uncompressed DDS", f::none, false, 1, opaque},
      {"A8B8G8R8", rgb_dds(32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, stored_pixels({0, 1, 2, 3})),
       "an uncompressed DDS", f::none, true, 1, colour},
      {"X8B8G8R8", rgb_dds(32, {0xFF, 0xFF00, 0xFF0000, 0}, stored_pixels({0, 1, 2, 4})),
       "an uncompressed DDS", f::none, false, 1, opaque},
      // 3-byte pixels walked as 4.
      {"R8G8B8", rgb_dds(24, {0xFF0000, 0xFF00, 0xFF, 0}, stored_pixels({2, 1, 0})),
       "an uncompressed DDS", f::none, false, 1, opaque},
      {"A8R8G8B8 with mipmaps",
       rgb_dds(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
               joined(stored_pixels({2, 1, 0, 3}), rgba_below), 4),
       "an uncompressed DDS", f::none, true, 4, colour},
      {"R8G8B8 with mipmaps",
       rgb_dds(24, {0xFF0000, 0xFF00, 0xFF, 0}, joined(stored_pixels({2, 1, 0}), rgb_below), 4),
       "an uncompressed DDS", f::none, false, 4, opaque},
      {"DX10 R8G8B8A8", dx10_dds(28, stored_pixels({0, 1, 2, 3})), "an uncompressed DDS", f::none,
       true, 1, colour},
      {"DX10 B8G8R8A8 sRGB", dx10_dds(91, stored_pixels({2, 1, 0, 3})), "an uncompressed DDS",
       f::none, true, 1, colour},
      {"DX10 B8G8R8X8", dx10_dds(88, stored_pixels({2, 1, 0, 4})), "an uncompressed DDS", f::none,
       false, 1, opaque},
  };
  for (const dds_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const bytes file = dds_file(c.file);
    const picture_header header = read_picture_header(file);
    ASSERT_EQ(header.refusal, "");
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.width, width);
    EXPECT_EQ(header.height, height);
    EXPECT_EQ(header.blocks, c.blocks);
    EXPECT_EQ(header.has_alpha, c.has_alpha);
    EXPECT_EQ(header.levels, c.levels);
    const editor_picture picture = read_picture(file, header);
    ASSERT_EQ(picture.header.refusal, "");
    EXPECT_EQ(picture.rgba, rgba_of(c.expected));
    EXPECT_EQ(header.decoded_bytes, picture.rgba.size() + picture.blocks.size());
    if (c.blocks != f::none) {
      // The largest level's blocks, as they stand.
      const std::size_t start = file.size() - c.file.data.size();
      const bytes level0 = dxt_blocks(c.blocks, c.fault == std::string("DXT1 with transparency"));
      EXPECT_EQ(picture.blocks, level0);
      EXPECT_TRUE(std::equal(level0.begin(), level0.end(),
                             file.begin() + static_cast<std::ptrdiff_t>(start)));
    } else {
      EXPECT_TRUE(picture.blocks.empty());
    }
  }
}

}  // namespace
