#pragma once
// What the picture readers fill: a picture's header, read before any pixel
// is decoded, and the picture decoded (editor_picture.h reads them).

#include <cstdint>
#include <string>
#include <vector>

enum class dxt_format { none, dxt1, dxt3, dxt5 };

// What a picture's header says, read before any pixel is decoded.
struct picture_header {
  // Not empty: not a picture read here, or a damaged one, in words that name
  // it ("a JPEG", "BC7 blocks", "a cube map", "a damaged PNG (...)").
  std::string refusal;
  // What it is, as a line names it: "a PNG", "a 24-bit bitmap", "a DDS of
  // DXT3 blocks", "an uncompressed DDS".
  std::string kind;
  std::uint32_t width = 0, height = 0;
  std::uint32_t levels = 1;              // mipmap levels the file holds
  dxt_format blocks = dxt_format::none;  // a DDS of DXT blocks
  // The source carries an alpha channel: false for a 24-bit bitmap, a 32-bit
  // one whose alpha mask is 0, an RGB or grey PNG without tRNS, a DDS without
  // alpha bits, and DXT1 (its one-bit transparency shows in the pixels).
  bool has_alpha = false;
  // What read_picture holds at its peak, so that the caller charges it to
  // the budget first.
  std::uint64_t decoded_bytes = 0;
};

struct editor_picture {
  picture_header header;  // refusal set when damage shows only while decoding
  std::vector<std::uint8_t>
      blocks;  // header.blocks != none: the largest level's blocks, as they stand
  std::vector<std::uint8_t> rgba;  // always: width*height*4 bytes, rows top-down, bytes R,G,B,A
};
