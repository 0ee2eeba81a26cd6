#pragma once
// DXT1 and DXT5 blocks from pixels and back, through libsquish: the
// container's blocks decoded to compare a picture with, and a picture
// encoded into them block by block, at libsquish's highest quality, so that
// a block the picture leaves as it was keeps the container's bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "texture/texture_info.h"

// The bytes of one DXT1 (8) or DXT5 (16) block.
std::size_t dxt_block_bytes(texture_kind kind);

// The bytes width x height pixels take as blocks of kind: one level.
std::uint64_t dxt_level_bytes(texture_kind kind, std::uint32_t width, std::uint32_t height);

// blocks (dxt_level_bytes of them) decoded: width * height * 4 bytes, rows
// top-down, R, G, B, A. DXT1's transparent pixels decode as 0, 0, 0, 0.
std::vector<std::uint8_t> decode_dxt(texture_kind kind, std::span<const std::uint8_t> blocks,
                                     std::uint32_t width, std::uint32_t height);

// Levels per channel by which decoders of DXT differ in rounding: a pixel
// within them of the container's decoding is the same pixel.
constexpr int dxt_decoder_slack = 2;

// A picture (rgba as decode_dxt gives) into the container's blocks:
// every block whose pixels lie within dxt_decoder_slack of decoded
// (the container's decoding) keeps its bytes; any other is a changed
// block, encoded with libsquish's iterative cluster fit (DXT1 uses its
// one-bit transparency in a block only where a pixel there is transparent,
// alpha below 128) when encode is set, or left as it was otherwise (a
// count of the changes alone).
struct dxt_encoding {
  std::vector<std::uint8_t> blocks;  // encode: the new blocks, as long as the container's
  std::size_t changed_blocks = 0;
};
dxt_encoding encode_changed_blocks(texture_kind kind, std::span<const std::uint8_t> blocks,
                                   std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, bool encode);
