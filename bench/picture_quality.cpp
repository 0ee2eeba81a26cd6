// The helper of bench/quality.sh, which compares the packer's DXT encoding
// of real pictures with other encoders':
//   picture_quality container DXT1|DXT5 WIDTH HEIGHT OUT.phyre
//     a PHYR container of that size whose blocks are all zero, for the
//     packer to write a picture back into;
//   picture_quality psnr SOURCE.png RESULT.dds rgb|rgba
//     the PSNR of the DDS's first level against the PNG, in dB, over the
//     red, green and blue channels (rgb) or all four (rgba). Every DDS is
//     decoded the same way, by libsquish, so that only the encoders differ.

#include <spng.h>
#include <squish.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "phyr_builder.h"
#include "util/byte_order.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "picture_quality: %s\n", what.c_str());
  std::exit(1);
}

bytes read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(std::string("cannot open ") + path);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bytes rgba;
};

picture decode_png(const char* path) {
  bytes png = read_whole(path);
  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) fail("out of memory");
  spng_ihdr header{};
  std::size_t size = 0;
  int error = spng_set_png_buffer(context, png.data(), png.size());
  if (error == 0) error = spng_get_ihdr(context, &header);
  if (error == 0) error = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
  picture out{header.width, header.height, bytes(size)};
  if (error == 0) {
    error = spng_decode_image(context, out.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  spng_ctx_free(context);
  if (error != 0) fail(std::string(path) + ": " + spng_strerror(error));
  return out;
}

// A DDS's first level of DXT1 or DXT5 blocks, decoded.
picture decode_dds(const char* path) {
  bytes dds = read_whole(path);
  if (dds.size() < 128 || std::memcmp(dds.data(), "DDS ", 4) != 0)
    fail(std::string(path) + ": no DDS");
  picture out{load_le32(dds.data() + 16), load_le32(dds.data() + 12), {}};
  const std::string four_cc(reinterpret_cast<const char*>(dds.data() + 84), 4);
  int flags = 0;
  if (four_cc == "DXT1") flags = squish::kDxt1;
  if (four_cc == "DXT5") flags = squish::kDxt5;
  if (flags == 0) fail(std::string(path) + ": neither DXT1 nor DXT5 but " + four_cc);
  const std::size_t level = squish::GetStorageRequirements(static_cast<int>(out.width),
                                                           static_cast<int>(out.height), flags);
  if (dds.size() < 128 + level) fail(std::string(path) + ": its blocks are cut short");
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  squish::DecompressImage(out.rgba.data(), static_cast<int>(out.width),
                          static_cast<int>(out.height), dds.data() + 128, flags);
  return out;
}

int container(int argc, char** argv) {
  if (argc != 6) fail("usage: picture_quality container DXT1|DXT5 WIDTH HEIGHT OUT.phyre");
  const std::string tag = argv[2];
  if (tag != "DXT1" && tag != "DXT5") fail("no DXT1 or DXT5: " + tag);
  const auto width = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const std::size_t blocks = std::size_t{(width + 3) / 4} * ((height + 3) / 4);
  bytes out = build_phyr({.tag = tag,
                          .width = width,
                          .height = height,
                          .data = bytes(blocks * (tag == "DXT1" ? 8 : 16))});
  std::ofstream file(argv[5], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) fail(std::string("cannot write ") + argv[5]);
  return 0;
}

int psnr(int argc, char** argv) {
  if (argc != 5) fail("usage: picture_quality psnr SOURCE.png RESULT.dds rgb|rgba");
  const picture source = decode_png(argv[2]);
  const picture result = decode_dds(argv[3]);
  const std::string channels = argv[4];
  if (channels != "rgb" && channels != "rgba") fail("no rgb or rgba: " + channels);
  if (source.width != result.width || source.height != result.height) {
    fail(std::string(argv[3]) + " is not of " + argv[2] + "'s size");
  }
  const std::size_t compared = channels == "rgb" ? 3 : 4;
  double squares = 0;
  for (std::size_t pixel = 0; pixel < source.rgba.size(); pixel += 4) {
    for (std::size_t c = 0; c < compared; ++c) {
      const int d = int{source.rgba[pixel + c]} - int{result.rgba[pixel + c]};
      squares += double(d * d);
    }
  }
  const double mean = squares / (double(source.rgba.size() / 4) * double(compared));
  if (mean == 0) {
    std::printf("inf\n");
  } else {
    std::printf("%.2f\n", 10 * std::log10(255.0 * 255.0 / mean));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "container") == 0) return container(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "psnr") == 0) return psnr(argc, argv);
  fail("usage: picture_quality container|psnr ...");
}
