#include "picture/dxt_encode.h"

#include <squish.h>

#include <cstdlib>
#include <cstring>

namespace {

int squish_format(texture_kind kind) {
  return kind == texture_kind::dxt5 ? squish::kDxt5 : squish::kDxt1;
}

// Two pixels within the slack on every channel: a decoder could give
// either for the other.
bool near_pixel(const std::uint8_t* a, const std::uint8_t* b) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(int{a[c]} - int{b[c]}) > dxt_decoder_slack) return false;
  }
  return true;
}

// Two pixels a decoder could both give for one: near, or both transparent,
// whose colour no one sees.
bool same_pixel(const std::uint8_t* a, const std::uint8_t* b) {
  return (a[3] <= dxt_decoder_slack && b[3] <= dxt_decoder_slack) || near_pixel(a, b);
}

// Block bx, by of the picture into block; is_same tells, for each pixel
// inside the picture, whether it leaves the block as it was (the block is
// then not encoded). False when it was not encoded.
template <class Same>
bool encode_block(texture_kind kind, std::span<const std::uint8_t> rgba, std::uint32_t width,
                  std::uint32_t height, std::uint32_t bx, std::uint32_t by, std::uint8_t* block,
                  Same is_same) {
  std::uint8_t pixels[64] = {};
  int mask = 0;  // the pixels of the block within the picture, one bit each
  bool same = true;
  for (std::uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
    for (std::uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
      const std::size_t at = ((std::size_t{by} * 4 + y) * width + bx * 4 + x) * 4;
      std::memcpy(pixels + (y * 4 + x) * 4, rgba.data() + at, 4);
      mask |= 1 << (y * 4 + x);
      same = same && is_same(at);
    }
  }
  if (same) return false;
  if (block != nullptr) {
    squish::CompressMasked(pixels, mask, block,
                           squish_format(kind) | squish::kColourIterativeClusterFit);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_dxt(texture_kind kind, std::span<const std::uint8_t> rgba,
                                     std::uint32_t width, std::uint32_t height) {
  const std::uint32_t across = (width + 3) / 4;
  const std::uint32_t down = (height + 3) / 4;
  std::vector<std::uint8_t> blocks(std::size_t{across} * down * dxt_block_bytes(kind));
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      encode_block(kind, rgba, width, height, bx, by,
                   blocks.data() + (std::size_t{by} * across + bx) * dxt_block_bytes(kind),
                   [](std::size_t) { return false; });
    }
  }
  return blocks;
}

std::size_t dxt_block_bytes(texture_kind kind) { return kind == texture_kind::dxt5 ? 16 : 8; }

dxt_encoding encode_changed_blocks(texture_kind kind, std::span<const std::uint8_t> blocks,
                                   std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, bool encode) {
  dxt_encoding out;
  if (encode) out.blocks.assign(blocks.begin(), blocks.end());
  const std::size_t block_bytes = dxt_block_bytes(kind);
  const std::uint32_t across = (width + 3) / 4;
  for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      std::uint8_t* block =
          encode ? out.blocks.data() + (std::size_t{by} * across + bx) * block_bytes : nullptr;
      const bool changed =
          encode_block(kind, rgba, width, height, bx, by, block, [&](std::size_t at) {
            const std::uint8_t* a = rgba.data() + at;
            const std::uint8_t* b = decoded.data() + at;
            if (!same_pixel(a, b)) return false;
            if (!near_pixel(a, b)) ++out.hidden_pixels;
            return true;
          });
      if (changed) ++out.changed_blocks;
    }
  }
  return out;
}
