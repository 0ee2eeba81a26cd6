#include "picture/dxt_encode.h"

#include <squish.h>

#include <cstdlib>
#include <cstring>

namespace {

int squish_format(texture_kind kind) {
  return kind == texture_kind::dxt5 ? squish::kDxt5 : squish::kDxt1;
}

// Two pixels a decoder could both give for one: within the slack on every
// channel, or both transparent, whose colour no one sees.
bool same_pixel(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[3] <= dxt_decoder_slack && b[3] <= dxt_decoder_slack) return true;
  for (int c = 0; c < 4; ++c) {
    if (std::abs(int{a[c]} - int{b[c]}) > dxt_decoder_slack) return false;
  }
  return true;
}

}  // namespace

std::size_t dxt_block_bytes(texture_kind kind) { return kind == texture_kind::dxt5 ? 16 : 8; }

std::uint64_t dxt_level_bytes(texture_kind kind, std::uint32_t width, std::uint32_t height) {
  return ((std::uint64_t{width} + 3) / 4) * ((std::uint64_t{height} + 3) / 4) *
         dxt_block_bytes(kind);
}

std::vector<std::uint8_t> decode_dxt(texture_kind kind, std::span<const std::uint8_t> blocks,
                                     std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  const std::size_t block_bytes = dxt_block_bytes(kind);
  const std::uint32_t across = (width + 3) / 4;
  for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      std::uint8_t pixels[64];
      squish::Decompress(pixels, blocks.data() + (std::size_t{by} * across + bx) * block_bytes,
                         squish_format(kind));
      for (std::uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
        for (std::uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
          std::memcpy(rgba.data() + ((std::size_t{by} * 4 + y) * width + bx * 4 + x) * 4,
                      pixels + (y * 4 + x) * 4, 4);
        }
      }
    }
  }
  return rgba;
}

dxt_encoding encode_changed_blocks(texture_kind kind, std::span<const std::uint8_t> blocks,
                                   std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, bool encode) {
  dxt_encoding out;
  if (encode) out.blocks.assign(blocks.begin(), blocks.end());
  const std::size_t block_bytes = dxt_block_bytes(kind);
  const std::uint32_t across = (width + 3) / 4;
  const int flags = squish_format(kind) | squish::kColourIterativeClusterFit;
  for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      std::uint8_t pixels[64] = {};
      int mask = 0;  // the pixels of the block within the picture, one bit each
      bool same = true;
      for (std::uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
        for (std::uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
          const std::size_t at = ((std::size_t{by} * 4 + y) * width + bx * 4 + x) * 4;
          std::memcpy(pixels + (y * 4 + x) * 4, rgba.data() + at, 4);
          mask |= 1 << (y * 4 + x);
          same = same && same_pixel(rgba.data() + at, decoded.data() + at);
        }
      }
      if (same) continue;
      ++out.changed_blocks;
      if (encode) {
        squish::CompressMasked(pixels, mask,
                               out.blocks.data() + (std::size_t{by} * across + bx) * block_bytes,
                               flags);
      }
    }
  }
  return out;
}
