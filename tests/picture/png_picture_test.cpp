#include "picture/png_picture.h"

#include <gtest/gtest.h>

#include "picture/editor_picture.h"
#include "picture_test_files.h"

namespace {

using namespace picture_files;
using samples = std::vector<std::uint16_t>;

std::uint8_t grey_of(std::uint32_t x, std::uint32_t y) { return colour(x, y)[1]; }
// A value of bits bits, the letter its largest.
std::uint16_t level_of(std::uint32_t x, std::uint32_t y, unsigned bits) {
  const std::uint16_t top = static_cast<std::uint16_t>((1u << bits) - 1);
  return in_letter(x, y) ? top : static_cast<std::uint16_t>(index_of(x, y) % top);
}
// A 16-bit sample whose high byte is v and whose low byte is not.
std::uint16_t wide(std::uint8_t v) { return static_cast<std::uint16_t>(v << 8 | (v ^ 0xA5)); }

// The palette: entry i, and the alpha of the first 40 entries in tRNS.
rgba_pixel entry(std::uint32_t i) {
  return {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(0xFF - i * 4),
          static_cast<std::uint8_t>(i ^ 0x55), static_cast<std::uint8_t>(i < 40 ? i * 6 : 0xFF)};
}
bytes palette(std::uint32_t count) {
  bytes plte;
  for (std::uint32_t i = 0; i < count; ++i)
    plte.insert(plte.end(), {entry(i)[0], entry(i)[1], entry(i)[2]});
  return plte;
}
bytes palette_alpha() {
  bytes trns;
  for (std::uint32_t i = 0; i < 40; ++i) trns.push_back(entry(i)[3]);
  return trns;
}
rgba_pixel opaque(rgba_pixel p) { return {p[0], p[1], p[2], 0xFF}; }
rgba_pixel grey(std::uint8_t v, std::uint8_t a = 0xFF) { return {v, v, v, a}; }

using sample_fn = std::function<samples(std::uint32_t, std::uint32_t)>;
png_description png(std::uint8_t colour_type, std::uint8_t bit_depth, bool interlaced,
                    sample_fn samples_of, bytes plte = {}, bytes trns = {}) {
  png_description d;
  d.colour_type = colour_type;
  d.bit_depth = bit_depth;
  d.interlaced = interlaced;
  d.samples = std::move(samples_of);
  d.plte = std::move(plte);
  d.trns = std::move(trns);
  return d;
}

struct png_case {
  const char* fault;  // what a reader that fails the row does wrong
  png_description file;
  std::function<rgba_pixel(std::uint32_t, std::uint32_t)> expected;
  bool has_alpha;
};

std::vector<png_case> png_cases() {
  const sample_fn rgba = [](std::uint32_t x, std::uint32_t y) {
    const rgba_pixel c = colour(x, y);
    return samples{c[0], c[1], c[2], c[3]};
  };
  const sample_fn by_index = [](std::uint32_t x, std::uint32_t y) {
    return samples{static_cast<std::uint16_t>(index_of(x, y))};
  };
  const sample_fn rgb = [](std::uint32_t x, std::uint32_t y) {
    const rgba_pixel c = colour(x, y);
    return samples{c[0], c[1], c[2]};
  };
  const sample_fn grey_samples = [](std::uint32_t x, std::uint32_t y) {
    return samples{grey_of(x, y)};
  };
  const auto levels = [](unsigned bits) {
    return sample_fn(
        [bits](std::uint32_t x, std::uint32_t y) { return samples{level_of(x, y, bits)}; });
  };
  const auto grey_levels = [](unsigned bits, unsigned scale) {
    return [bits, scale](std::uint32_t x, std::uint32_t y) {
      return grey(static_cast<std::uint8_t>(level_of(x, y, bits) * scale));
    };
  };
  return {
      // Channels swapped or rows flipped on the plain form.
      {"RGBA", png(6, 8, false, rgba), colour, true},
      // RGB given an alpha of 0 (or of a neighbour's byte).
      {"RGB", png(2, 8, false, rgb),
       [](std::uint32_t x, std::uint32_t y) { return opaque(colour(x, y)); }, false},
      // Grey not spread over the three colours.
      {"grey", png(0, 8, false, grey_samples),
       [](std::uint32_t x, std::uint32_t y) { return grey(grey_of(x, y)); }, false},
      // Grey and alpha read as two colours.
      {"grey and alpha",
       png(4, 8, false,
           [](std::uint32_t x, std::uint32_t y) {
             return samples{grey_of(x, y), colour(x, y)[3]};
           }),
       [](std::uint32_t x, std::uint32_t y) { return grey(grey_of(x, y), colour(x, y)[3]); }, true},
      // Indices handed out instead of their colours.
      {"palette", png(3, 8, false, by_index, palette(60)),
       [](std::uint32_t x, std::uint32_t y) { return opaque(entry(index_of(x, y))); }, false},
      // tRNS ignored, or entries past its end not opaque.
      {"palette with tRNS", png(3, 8, false, by_index, palette(60), palette_alpha()),
       [](std::uint32_t x, std::uint32_t y) { return entry(index_of(x, y)); }, true},
      // Sub-byte samples unpacked from the wrong end of the byte, or not scaled.
      {"1-bit grey", png(0, 1, false, levels(1)), grey_levels(1, 255), false},
      {"2-bit grey", png(0, 2, false, levels(2)), grey_levels(2, 85), false},
      {"4-bit palette", png(3, 4, false, levels(4), palette(16)),
       [](std::uint32_t x, std::uint32_t y) { return opaque(entry(level_of(x, y, 4))); }, false},
      // 16 bits reduced by their low byte, or read little-endian.
      {"16-bit RGBA",
       png(6, 16, false,
           [](std::uint32_t x, std::uint32_t y) {
             const rgba_pixel c = colour(x, y);
             return samples{wide(c[0]), wide(c[1]), wide(c[2]), wide(c[3])};
           }),
       colour, true},
      {"16-bit grey",
       png(0, 16, false,
           [](std::uint32_t x, std::uint32_t y) { return samples{wide(grey_of(x, y))}; }),
       [](std::uint32_t x, std::uint32_t y) { return grey(grey_of(x, y)); }, false},
      // Grey's tRNS value not made transparent.
      {"grey with tRNS", png(0, 8, false, grey_samples, {}, {0, grey_of(1, 1)}),
       [](std::uint32_t x, std::uint32_t y) {
         return grey(grey_of(x, y), x == 1 && y == 1 ? 0 : 0xFF);
       },
       true},
      // Adam7's passes put back in the wrong places.
      {"interlaced RGBA", png(6, 8, true, rgba), colour, true},
      {"interlaced 2-bit palette", png(3, 2, true, levels(2), palette(4), {0x11, 0x22}),
       [](std::uint32_t x, std::uint32_t y) {
         const std::uint16_t i = level_of(x, y, 2);
         rgba_pixel p = entry(i);
         p[3] = i == 0 ? 0x11 : i == 1 ? 0x22 : 0xFF;
         return p;
       },
       true},
  };
}

TEST(PngPicture, DecodesEveryColourTypeAndDepthToRgba) {
  for (const png_case& c : png_cases()) {
    SCOPED_TRACE(c.fault);
    const bytes file = png_file(c.file);
    const picture_header header = read_picture_header(file);
    ASSERT_EQ(header.refusal, "");
    EXPECT_EQ(header.kind, "a PNG");
    EXPECT_EQ(header.width, width);
    EXPECT_EQ(header.height, height);
    EXPECT_EQ(header.has_alpha, c.has_alpha);
    EXPECT_EQ(header.blocks, dxt_format::none);
    // The pixels and libspng's rows.
    EXPECT_EQ(header.decoded_bytes, std::uint64_t{width} * height * 4 + 4 * (width * 8 + 1));
    const editor_picture picture = read_picture(file, header);
    ASSERT_EQ(picture.header.refusal, "");
    EXPECT_TRUE(picture.blocks.empty());
    EXPECT_EQ(picture.rgba, rgba_of(c.expected));
  }
}

// A PNG is as large as its header says before a byte of its image data is
// looked at: one that claims 100,000 x 100,000 pixels and holds none is
// read for its header alone, at no cost.
TEST(PngPicture, ReadsTheSizeWithoutDecoding) {
  png_description one = png(6, 8, false, [](std::uint32_t, std::uint32_t) {
    return samples{0, 0, 0, 0};
  });
  one.w = one.h = 1;
  bytes file = png_file(one);
  store_be32(file.data() + 16, 100000);
  store_be32(file.data() + 20, 100000);
  // The header's checksum made right again, so only the pixels are missing.
  store_be32(file.data() + 29, static_cast<std::uint32_t>(crc32(0, file.data() + 12, 17)));
  const picture_header header = read_picture_header(file);
  ASSERT_EQ(header.refusal, "");
  EXPECT_EQ(header.width, 100000u);
  EXPECT_EQ(header.height, 100000u);
  EXPECT_EQ(header.decoded_bytes, 40000000000u + 4 * 800001);
}

TEST(PngPicture, DamageShowsInWordsNamingIt) {
  const bytes good = png_file(png(6, 8, false, [](std::uint32_t x, std::uint32_t y) {
    const rgba_pixel c = colour(x, y);
    return samples{c[0], c[1], c[2], c[3]};
  }));
  struct damage_case {
    const char* fault;  // what a reader that fails the row does
    bytes file;
    bool in_header;  // the header read already sees it
  };
  bytes bad_crc = good;
  bad_crc[29] ^= 1;
  bytes cut = good;
  cut.resize(good.size() - 30);
  bytes truncated = good;
  truncated.resize(20);
  const damage_case cases[] = {
      // A header with a wrong checksum taken as it stands.
      {"IHDR's checksum", bad_crc, true},
      // A file cut inside its header read beyond its end.
      {"cut in IHDR", truncated, true},
      // Image data cut short decoded as if whole (or as zeros).
      {"cut in IDAT", cut, false},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const picture_header header = read_picture_header(c.file);
    if (c.in_header) {
      EXPECT_EQ(header.refusal.rfind("a damaged PNG (", 0), 0u) << header.refusal;
      continue;
    }
    ASSERT_EQ(header.refusal, "");
    const editor_picture picture = read_picture(c.file, header);
    EXPECT_EQ(picture.header.refusal.rfind("a damaged PNG (", 0), 0u) << picture.header.refusal;
    EXPECT_TRUE(picture.rgba.empty());
  }
}

}  // namespace
