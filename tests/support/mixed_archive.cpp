#include "mixed_archive.h"

#include "phyr_builder.h"
#include "test_noise.h"

phyr_texture noise_argb8_texture(std::uint32_t width, std::uint32_t height, bool swizzled,
                                 std::uint32_t seed) {
  phyr_texture texture;
  texture.tag = "ARGB8";
  texture.width = width;
  texture.height = height;
  texture.swizzle_mark = swizzled ? 0x00018529 : 0;
  texture.data = noise_bytes(std::size_t{width} * height * 4, seed);
  return texture;
}

phyr_texture noise_dxt_texture(const std::string& tag, std::uint32_t width, std::uint32_t height,
                               std::uint32_t seed) {
  phyr_texture texture;
  texture.tag = tag;
  texture.width = width;
  texture.height = height;
  const std::size_t blocks = std::size_t{(width + 3) / 4} * ((height + 3) / 4);
  texture.data = noise_bytes(blocks * (tag == "DXT5" ? 16 : 8), seed);
  return texture;
}

bytes argb8_container(std::uint32_t width, std::uint32_t height, bool swizzled,
                      std::uint32_t seed) {
  return build_phyr(noise_argb8_texture(width, height, swizzled, seed));
}

bytes dxt_container(const std::string& tag, std::uint32_t side, std::uint32_t seed) {
  return build_phyr(noise_dxt_texture(tag, side, side, seed));
}

std::vector<entry_layout> mixed_entries() {
  std::vector<entry_layout> entries;
  for (std::uint32_t i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    const packing pack =
        i % 3 == 0 ? packing::stored : (i % 3 == 1 ? packing::zlib : packing::gzip);
    switch (i % 6) {
      case 0:
        entries.push_back({"t" + n + ".phyre", dxt_container("DXT1", 64, i), pack});
        break;
      case 1:
        entries.push_back({"t" + n + ".phyre", dxt_container("DXT5", 32, i), pack});
        break;
      case 2:
        entries.push_back({"t" + n + ".phyre", argb8_container(16, 8, false, i), pack});
        break;
      case 3:
        entries.push_back({"t" + n + ".phyre", argb8_container(3, 3, true, i), pack});
        break;
      case 4:
        entries.push_back({"t" + n + ".phyre", argb8_container(64, 32, true, i), pack});
        break;
      default:
        entries.push_back({"sub/f" + n + ".bin", noise_bytes(70000 + i * 1000, i), pack});
    }
  }
  entries.push_back({"same.txt", to_bytes("first\n")});
  entries.push_back({"same.txt", to_bytes("second\n")});
  entries.push_back({"pic.phyre", dxt_container("DXT1", 16, 7)});  // writes pic.dds
  entries.push_back({"pic.dds", to_bytes("a later entry of the texture's name\n")});
  entries.push_back({"big.bin", bytes(20971520 + 10, 'x'), packing::zlib});
  entries.push_back({"tex.phyre", argb8_container(5, 5, true, 3)});
  return entries;
}
