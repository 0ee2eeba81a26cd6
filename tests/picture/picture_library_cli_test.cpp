// The picture libraries of the program under test against Debian's: the
// probe built beside it (tests/picture/picture_library_probe.cpp) decodes PNGs
// with its libspng and encodes them with its libsquish, and this suite,
// linked with the Linux packages, does the same and compares the bytes.
// Against the Windows build under Wine, that is the check that its own
// build of Debian's source packages writes what Linux writes; against the
// Linux build it checks the probe and this suite against each other.

#include <gtest/gtest.h>
#include <spng.h>
#include <squish.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_noise.h"

namespace {

struct png_case {
  const char* name;
  std::uint8_t colour_type;
  std::uint8_t bit_depth;
  bool interlaced;
  std::uint32_t width;
  std::uint32_t height;
};

std::size_t channels_of(std::uint8_t colour_type) {
  switch (colour_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_INDEXED:
      return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    default:
      return 4;
  }
}

// A picture that gives the encoder real choices: smooth gradients under
// noise, and a corner of transparent pixels, which DXT1 keeps with its
// one-bit transparency.
bytes picture_samples(const png_case& c) {
  const std::size_t channels = channels_of(c.colour_type);
  const std::size_t sample_bytes = c.bit_depth / 8;
  bytes samples(std::size_t{c.width} * c.height * channels * sample_bytes);
  test_noise noise(c.width * 7919u + c.height + c.colour_type * 31u + c.bit_depth);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < c.height; ++y) {
    for (std::uint32_t x = 0; x < c.width; ++x) {
      const bool transparent = x < c.width / 4 && y < c.height / 4;
      for (std::size_t channel = 0; channel < channels; ++channel) {
        unsigned value =
            (x * 255 / c.width + y * 97 / c.height + channel * 60 + noise.next() % 24) & 0xFF;
        if (c.colour_type == SPNG_COLOR_TYPE_INDEXED) value %= 16;
        const bool alpha = channel + 1 == channels && (channels == 2 || channels == 4);
        if (alpha) value = transparent ? 0 : 128 + value / 2;
        for (std::size_t b = 0; b < sample_bytes; ++b) {
          samples[at++] = static_cast<std::uint8_t>(b == 0 ? value : noise.next());
        }
      }
    }
  }
  return samples;
}

bytes encode_png(const png_case& c) {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  EXPECT_NE(context, nullptr);
  if (context == nullptr) return {};
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = c.width;
  header.height = c.height;
  header.bit_depth = c.bit_depth;
  header.color_type = c.colour_type;
  header.interlace_method = c.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  int error = spng_set_ihdr(context, &header);
  if (c.colour_type == SPNG_COLOR_TYPE_INDEXED) {
    // Sixteen colours, the first four of them see-through in part or whole.
    spng_plte palette{};
    spng_trns transparency{};
    palette.n_entries = 16;
    transparency.n_type3_entries = 4;
    for (std::uint32_t i = 0; i < 16; ++i) {
      palette.entries[i] = {static_cast<std::uint8_t>(i * 16),
                            static_cast<std::uint8_t>(255 - i * 9),
                            static_cast<std::uint8_t>(i * i), 0};
      if (i < 4) transparency.type3_alpha[i] = static_cast<std::uint8_t>(i * 80);
    }
    if (error == 0) error = spng_set_plte(context, &palette);
    if (error == 0) error = spng_set_trns(context, &transparency);
  }
  bytes samples = picture_samples(c);
  if (error == 0) {
    error = spng_encode_image(context, samples.data(), samples.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE);
  }
  std::size_t length = 0;
  void* buffer = error == 0 ? spng_get_png_buffer(context, &length, &error) : nullptr;
  spng_ctx_free(context);
  EXPECT_EQ(error, 0) << c.name << ": " << spng_strerror(error);
  bytes png;
  if (buffer != nullptr) {
    png.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
  }
  return png;
}

bytes decode_rgba(const bytes& png) {
  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) return {};
  std::size_t size = 0;
  int error = spng_set_png_buffer(context, png.data(), png.size());
  if (error == 0) error = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
  bytes rgba(size);
  if (error == 0) {
    error = spng_decode_image(context, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  spng_ctx_free(context);
  EXPECT_EQ(error, 0) << spng_strerror(error);
  return rgba;
}

bytes encode_dxt(const bytes& rgba, const png_case& c, int format) {
  const int flags = format | squish::kColourIterativeClusterFit;
  const int width = static_cast<int>(c.width);
  const int height = static_cast<int>(c.height);
  bytes blocks(squish::GetStorageRequirements(width, height, flags));
  squish::CompressImage(rgba.data(), width, height, blocks.data(), flags);
  return blocks;
}

class PictureLibraries : public ::testing::TestWithParam<png_case> {};

TEST_P(PictureLibraries, DecodeAndEncodeAsDebiansPackagesDo) {
  const png_case& c = GetParam();
  const bytes png = encode_png(c);
  ASSERT_FALSE(png.empty());
  temp_folder folder;
  write_file(folder.path() / "picture.png", png);
  run_result r = run_program({picture_library_probe_under_test(), "picture.png"}, folder.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;

  const bytes rgba = decode_rgba(png);
  ASSERT_EQ(rgba.size(), std::size_t{c.width} * c.height * 4);
  EXPECT_EQ(r.files["pixels.rgba"], rgba) << "the decoded pixels differ";
  EXPECT_EQ(r.files["dxt1.blocks"], encode_dxt(rgba, c, squish::kDxt1)) << "the DXT1 blocks differ";
  EXPECT_EQ(r.files["dxt5.blocks"], encode_dxt(rgba, c, squish::kDxt5)) << "the DXT5 blocks differ";
}

INSTANTIATE_TEST_SUITE_P(
    Png, PictureLibraries,
    ::testing::Values(
        // Sides that are no multiple of 4 give the encoder partial blocks.
        png_case{"Rgba", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, 38, 21},
        png_case{"Rgb", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 64, 32},
        // 16 bits, reduced to 8 by the decoder.
        png_case{"Rgba16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, false, 20, 36},
        png_case{"GreyAlpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false, 24, 24},
        // A palette with tRNS: the transparent entries reach DXT1's one bit.
        png_case{"PaletteWithTransparency", SPNG_COLOR_TYPE_INDEXED, 8, false, 40, 28},
        png_case{"Interlaced", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true, 33, 17}),
    [](const ::testing::TestParamInfo<png_case>& info) { return std::string(info.param.name); });

}  // namespace
