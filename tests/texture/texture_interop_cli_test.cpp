// The converted files must open in the tools users have. ImageMagick's
// convert decodes what the program wrote; its decode is compared with what
// the test put in. These tests skip where /usr/bin/convert is missing; the
// CI script installs it, so they run there. /usr/bin/convert is named in
// full because another "convert" may come first on PATH; "identify" is not
// used since it passes truncated files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "phyr_builder.h"
#include "program_runner.h"
#include "swizzle_index.h"

namespace {

const char* const convert_tool = "/usr/bin/convert";

#define SKIP_WITHOUT_CONVERT() \
  if (!std::filesystem::exists(convert_tool)) GTEST_SKIP() << convert_tool << " is missing"

// Runs convert with the arguments in folder; fails the test when it fails.
void run_convert(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  std::vector<std::string> argv = {convert_tool};
  argv.insert(argv.end(), args.begin(), args.end());
  run_result r = run_program(argv, folder);
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// The picture in file as convert decodes it: 8-bit channels, top row first,
// channels "rgb" or "rgba".
bytes decode(const std::filesystem::path& folder, const std::string& file,
             const std::string& channels) {
  run_convert({file, "-depth", "8", channels + ":" + file + ".raw"}, folder);
  return read_file(folder / (file + ".raw"));
}

// The bytes of the DDS file that convert writes for picture.png: header and
// block data.
bytes encode_dds(const std::filesystem::path& folder, const std::string& compression) {
  std::string out = "reference-" + compression + ".dds";
  run_convert(
      {"picture.png", "-define", "dds:compression=" + compression, "-define", "dds:mipmaps=0", out},
      folder);
  return read_file(folder / out);
}

// A 64 x 32 picture without symmetry: a red-to-blue gradient from top to
// bottom, a yellow "F" at the left, alpha rising from left to right.
void draw_picture(const std::filesystem::path& folder) {
  run_convert(
      {"-size", "64x32", "gradient:red-blue", "-fill", "yellow", "-draw", "rectangle 8,4 13,27",
       "-draw", "rectangle 8,4 30,9", "-draw", "rectangle 8,14 24,19", "-alpha", "set", "-channel",
       "A", "-fx", "0.25+0.75*i/w", "+channel", "picture.png"},
      folder);
}

struct dxt_case {
  std::string compression;  // as convert names it
  std::string tag;          // as the container names it
  std::string channels;     // what both decodes are compared on
};

void PrintTo(const dxt_case& c, std::ostream* os) { *os << c.tag; }

class DxtInterop : public testing::TestWithParam<dxt_case> {};

TEST_P(DxtInterop, OurFileDecodesLikeTheEncodersOwn) {
  SKIP_WITHOUT_CONVERT();
  const dxt_case& c = GetParam();
  temp_folder work;
  draw_picture(work.path());
  bytes reference = encode_dds(work.path(), c.compression);
  ASSERT_GT(reference.size(), 128u);
  ASSERT_EQ(std::string(reference.begin() + 84, reference.begin() + 88), c.tag)
      << "convert wrote another format";
  bytes blocks(reference.begin() + 128, reference.end());
  ASSERT_EQ(blocks.size(), 64u * 32 / 16 * (c.tag == "DXT1" ? 8 : 16));

  bytes container = build_phyr({.tag = c.tag,
                                .width = 64,
                                .height = 32,
                                .swizzle_mark = 0,
                                .data = blocks,
                                .tag_offset = 400});
  run_result r = extract(build_archive({{"tex/picture.phyre", container, packing::zlib}}),
                         {.folders = {"tex"}, .files = {}});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ASSERT_TRUE(r.files.count("tex/picture.dds"));
  write_file(work.path() / "ours.dds", r.files["tex/picture.dds"]);

  bytes ours = decode(work.path(), "ours.dds", c.channels);
  bytes theirs = decode(work.path(), "reference-" + c.compression + ".dds", c.channels);
  const std::size_t pixel = c.channels.size();
  ASSERT_EQ(theirs.size(), 64u * 32 * pixel);
  EXPECT_EQ(ours, theirs);

  // The decode is the picture, not a blank or a transposed one: the F's
  // stem is yellow, the top left corner red, the bottom right corner blue.
  auto at = [&](std::size_t x, std::size_t y) { return ours.begin() + (y * 64 + x) * pixel; };
  EXPECT_GT(at(10, 20)[0], 200);  // F stem: red and green high
  EXPECT_GT(at(10, 20)[1], 200);
  EXPECT_GT(at(0, 0)[0], 200);  // top left: red
  EXPECT_LT(at(0, 0)[2], 60);
  EXPECT_LT(at(63, 31)[0], 60);  // bottom right: blue
  EXPECT_GT(at(63, 31)[2], 200);
  if (c.channels == "rgba") {
    EXPECT_LT(at(0, 16)[3], 100);   // alpha low at the left
    EXPECT_GT(at(63, 16)[3], 200);  // and high at the right
  }
}

INSTANTIATE_TEST_SUITE_P(Textures, DxtInterop,
                         // DXT1 is compared on colour: our header sets DDPF_ALPHAPIXELS, the
                         // encoder's does not, and decoders differ in what alpha they report then.
                         testing::Values(dxt_case{"dxt1", "DXT1", "rgb"},
                                         dxt_case{"dxt5", "DXT5", "rgba"}),
                         [](const testing::TestParamInfo<dxt_case>& info) {
                           return info.param.tag;
                         });

// The colour of the picture at column x, row t counted from the top: every
// pixel differs, so a flip, a transpose or a red/blue swap shows.
struct rgb {
  std::uint8_t r, g, b;
};
rgb picture_colour(std::uint32_t x, std::uint32_t t) {
  return {static_cast<std::uint8_t>(20 + 13 * x), static_cast<std::uint8_t>(30 + 21 * t),
          static_cast<std::uint8_t>(250 - 5 * x - 11 * t)};
}

// ARGB8 pixels for the picture. A bitmap stores its bottom row first, and
// each pixel's four bytes reach the file as the container holds them, which
// in a 32-bit bitmap are blue, green, red, alpha. Linear: container row r is
// picture row height - 1 - r. Swizzled: the pixel that ends up in image row
// y, column x is source pixel S(x, y) = tile * s * s + Morton(x mod s, y mod s).
bytes argb8_pixels(std::uint32_t width, std::uint32_t height, bool swizzled) {
  bytes out(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint64_t k = swizzled ? swizzled_index(width, height, x, y) : y * width + x;
      rgb colour = picture_colour(x, height - 1 - y);
      std::uint8_t* p = out.data() + 4 * std::size_t{k};
      p[0] = colour.b;
      p[1] = colour.g;
      p[2] = colour.r;
      p[3] = 255;  // opaque: readers that honour alpha and those that ignore it agree
    }
  }
  return out;
}

TEST(Argb8Interop, BitmapsShowThePicture) {
  SKIP_WITHOUT_CONVERT();
  struct bitmap_case {
    std::uint32_t width, height;
    bool swizzled;
  };
  const bitmap_case cases[] = {
      {5, 3, false},  // linear rows, odd width
      {16, 8, true},  // swizzled, two tiles side by side
      {4, 8, true},   // swizzled, two tiles stacked
      {8, 8, true},
  };
  for (const bitmap_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.swizzled ? " swizzled" : " linear"));
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = c.width,
                                  .height = c.height,
                                  .swizzle_mark = c.swizzled ? 0x00018529u : 0u,
                                  .data = argb8_pixels(c.width, c.height, c.swizzled),
                                  .tag_offset = 300});
    run_result r = extract(build_archive({{"sky.phyre", container, packing::stored}}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(r.files.count("sky.bmp"));
    temp_folder work;
    write_file(work.path() / "sky.bmp", r.files["sky.bmp"]);
    bytes decoded = decode(work.path(), "sky.bmp", "rgb");
    ASSERT_EQ(decoded.size(), std::size_t{c.width} * c.height * 3);
    for (std::uint32_t t = 0; t < c.height; ++t) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const std::uint8_t* p = decoded.data() + 3 * (std::size_t{t} * c.width + x);
        rgb want = picture_colour(x, t);
        EXPECT_EQ(p[0], want.r) << "red at " << x << "," << t;
        EXPECT_EQ(p[1], want.g) << "green at " << x << "," << t;
        EXPECT_EQ(p[2], want.b) << "blue at " << x << "," << t;
      }
    }
  }
}

}  // namespace
