#pragma once
// Pixels into a container's DXT1 or DXT5 blocks through libsquish, block by
// block at its highest quality, so that a block the picture leaves as it
// was keeps the container's bytes (decoding is dxt_decode.h's).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "texture/texture_info.h"

// The bytes of one DXT1 (8) or DXT5 (16) block.
std::size_t dxt_block_bytes(texture_kind kind);

// Levels per channel by which decoders of DXT differ in rounding: a pixel
// within them of the container's decoding is the same pixel.
constexpr int dxt_decoder_slack = 2;

// A picture (rgba: R, G, B, A, rows top-down) into the container's blocks:
// every block whose pixels lie within dxt_decoder_slack of decoded
// (the container's blocks as decode_dxt gives them) keeps its bytes; any other is a changed
// block, encoded with libsquish's iterative cluster fit (DXT1 uses its
// one-bit transparency in a block only where a pixel there is transparent,
// alpha below 128) when encode is set, or left as it was otherwise (a
// count of the changes alone).
// A whole picture encoded into blocks of kind, as encode_changed_blocks
// encodes a changed block: the encoder measured against others.
std::vector<std::uint8_t> encode_dxt(texture_kind kind, std::span<const std::uint8_t> rgba,
                                     std::uint32_t width, std::uint32_t height);

struct dxt_encoding {
  std::vector<std::uint8_t> blocks;  // encode: the new blocks, as long as the container's
  std::size_t changed_blocks = 0;
  // Pixels left as they were only because both sides are transparent,
  // though their colours differ beyond the slack: counted in full when no
  // block changed, since every pixel was then looked at.
  std::size_t hidden_pixels = 0;
};
dxt_encoding encode_changed_blocks(texture_kind kind, std::span<const std::uint8_t> blocks,
                                   std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, bool encode);
