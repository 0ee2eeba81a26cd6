#pragma once
// DXT1, DXT3 and DXT5 blocks decoded to pixels with libsquish.

#include <cstdint>
#include <vector>

#include "picture/picture_record.h"

// Bytes of one level of width x height pixels in blocks of format (not
// none): its 4x4 blocks, partial ones counted whole, of 8 or 16 bytes.
std::uint64_t dxt_level_size(dxt_format format, std::uint32_t width, std::uint32_t height);

// The width*height*4 bytes (R, G, B, A, rows top-down) that blocks, of
// dxt_level_size(format, width, height) bytes, decode to. width and height
// are at most INT32_MAX.
std::vector<std::uint8_t> decode_dxt(dxt_format format, std::uint32_t width, std::uint32_t height,
                                     const std::uint8_t* blocks);
