// The helper of bench/quality.sh, which compares the packer's DXT encoding
// of real pictures with other encoders':
//   picture_quality container DXT1|DXT5 WIDTH HEIGHT OUT.phyre
//     a PHYR container of that size whose blocks are all opaque black,
//     for the packer to write a picture back into;
//   picture_quality psnr SOURCE.png RESULT.dds rgb|rgba|transparency
//     the PSNR of the DDS's first level against the PNG, in dB: rgb over
//     the red, green and blue of the pixels the PNG shows (alpha 128 or
//     more: DXT1's one bit of alpha hides the others, whose colours are
//     seen nowhere), rgba over all four channels of every pixel; or, with
//     transparency, the count of pixels shown in one and hidden in the
//     other. Every DDS is decoded the same way, by libsquish, so that only
//     the encoders differ.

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

#include "names/byte_order.h"
#include "phyr_builder.h"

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
  // Opaque black: DXT1's colours and DXT5's alpha indices all zero, DXT5's
  // alpha endpoints 255.
  bytes data(blocks * (tag == "DXT1" ? 8 : 16));
  if (tag == "DXT5") {
    for (std::size_t at = 0; at < data.size(); at += 16) data[at] = data[at + 1] = 0xFF;
  }
  bytes out = build_phyr({.tag = tag, .width = width, .height = height, .data = std::move(data)});
  std::ofstream file(argv[5], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) fail(std::string("cannot write ") + argv[5]);
  return 0;
}

// DXT1 keeps one bit of alpha: a pixel below 128 is transparent, decoded
// as 0, 0, 0, 0, and its colour is seen nowhere.
bool shown(const bytes& rgba, std::size_t pixel) { return rgba[pixel + 3] >= 128; }

int psnr(int argc, char** argv) {
  if (argc != 5) fail("usage: picture_quality psnr SOURCE.png RESULT.dds rgb|rgba|transparency");
  const picture source = decode_png(argv[2]);
  const picture result = decode_dds(argv[3]);
  const std::string channels = argv[4];
  if (channels != "rgb" && channels != "rgba" && channels != "transparency") {
    fail("no rgb, rgba or transparency: " + channels);
  }
  if (source.width != result.width || source.height != result.height) {
    fail(std::string(argv[3]) + " is not of " + argv[2] + "'s size");
  }
  if (channels == "transparency") {
    std::size_t differing = 0;
    for (std::size_t pixel = 0; pixel < source.rgba.size(); pixel += 4) {
      if (shown(source.rgba, pixel) != shown(result.rgba, pixel)) ++differing;
    }
    std::printf("%zu\n", differing);
    return 0;
  }
  // rgb: the colours of the pixels the source shows; rgba: every channel
  // of every pixel.
  const std::size_t compared = channels == "rgb" ? 3 : 4;
  double squares = 0;
  double samples = 0;
  for (std::size_t pixel = 0; pixel < source.rgba.size(); pixel += 4) {
    if (compared == 3 && !shown(source.rgba, pixel)) continue;
    for (std::size_t c = 0; c < compared; ++c) {
      const int d = int{source.rgba[pixel + c]} - int{result.rgba[pixel + c]};
      squares += double(d * d);
    }
    samples += double(compared);
  }
  if (samples == 0) {
    std::printf("none\n");
  } else if (squares == 0) {
    std::printf("inf\n");
  } else {
    std::printf("%.2f\n", 10 * std::log10(255.0 * 255.0 * samples / squares));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "container") == 0) return container(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "psnr") == 0) return psnr(argc, argv);
  fail("usage: picture_quality container|psnr ...");
}
