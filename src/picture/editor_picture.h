#pragma once
// The pictures an editor saves, read for the packer: PNG, bitmaps of 24 and
// 32 bits (with or without bit masks) and DDS files, recognised by their
// bytes. The header is read before any pixel is decoded, so that its size
// can be checked and its memory charged first.

#include <cstdint>
#include <string>
#include <vector>

#include "util/composed_file.h"

enum class dxt_format { none, dxt1, dxt3, dxt5 };

struct picture_header {  // read before any pixel is decoded
  std::string refusal;   // not empty: not a picture read here, or damaged: words naming it ("a
                         // JPEG", "BC7 blocks", "a cube map", "a damaged PNG (...)")
  std::string kind;      // "a PNG", "a 24-bit bitmap", "a DDS of DXT3 blocks", "an uncompressed DDS"
  std::uint32_t width = 0, height = 0;
  std::uint32_t levels = 1;              // mipmap levels the file holds
  dxt_format blocks = dxt_format::none;  // a DDS of DXT blocks
  bool has_alpha = false;  // false: 24-bit bitmap, 32-bit with alpha mask 0 (GIMP's RGBX), RGB/grey
                           // PNG without tRNS, DDS without alpha bits, DXT1
  std::uint64_t decoded_bytes = 0;  // what read_picture will hold: charge it to the budget first
};
picture_header read_picture_header(byte_span file);

struct editor_picture {
  picture_header header;             // refusal set when damage shows only while decoding
  std::vector<std::uint8_t> blocks;  // header.blocks != none: the largest level's blocks, as they
                                     // stand
  std::vector<std::uint8_t> rgba;    // always: width*height*4 bytes, rows top-down, bytes R,G,B,A
};
editor_picture read_picture(byte_span file, const picture_header& header);  // caller checked the size
