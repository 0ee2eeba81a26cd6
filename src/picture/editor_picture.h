#pragma once
// The pictures an image editor saves, read for the way back into a texture
// container: PNG, bitmaps of 24 and 32 bits, DDS of DXT blocks or of
// uncompressed pixels. The kind is told by the bytes, never by a name. The
// header is read first, with no pixel decoded, so that the caller checks
// the size against the container and charges the memory to its budget
// before read_picture decodes anything. Anything else, and any damaged
// file, gets a refusal in words that name it, for a caller's line (N, a
// number; TEXT, libspng's own words):
//   other files: "a JPEG", "a PSD", "a GIF", "a TIFF", "a WebP", "not a
//     picture";
//   PNG: "a damaged PNG (TEXT)";
//   bitmaps: "an 8-bit bitmap" and "a N-bit bitmap" for other depths, "an
//     OS/2 bitmap", "a compressed bitmap", "a 32-bit bitmap whose bit masks are not whole
//     bytes", "a bitmap too large to read", "a damaged bitmap (its header
//     is cut short)", "... (its pixels run past the end of the file)",
//     "... (a width or height of 0)";
//   DDS: "a cube map", "a texture array", "a volume texture", "a
//     one-dimensional texture", "DXT2 blocks", "DXT4 blocks", "BC4
//     blocks", "BC5 blocks", "BC6H blocks", "BC7 blocks", "a DDS of the
//     DXGI format N", "a DDS of the FourCC "XXXX"", "a DDS of the pixel
//     format N", "a DDS of N-bit pixels", "a DDS of N-bit pixels whose
//     masks are not whole bytes", "a DDS of luminance", "a DDS of YUV
//     pixels", "a DDS of alpha alone", "a DDS of an unknown pixel format",
//     "a damaged DDS (its header is cut short)", "... (its pixels run past
//     the end of the file)", "... (its N mipmap levels run past the end of
//     the file)", "... (N mipmap levels for N x N pixels)", "... (a width
//     or height of 0)".
// Opens, prints and ends nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "util/composed_file.h"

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

// The header of the picture in file; no pixel is decoded, nothing is
// allocated from the sizes it claims. With a refusal, every other field
// keeps its default.
picture_header read_picture_header(byte_span file);

struct editor_picture {
  picture_header header;  // refusal set when damage shows only while decoding
  std::vector<std::uint8_t>
      blocks;  // header.blocks != none: the largest level's blocks, as they stand
  std::vector<std::uint8_t> rgba;  // always: width*height*4 bytes, rows top-down, bytes R,G,B,A
};

// Decodes file, whose read_picture_header gave header with no refusal; the
// caller has checked its size. A refusal found while decoding leaves blocks
// and rgba empty.
editor_picture read_picture(byte_span file, const picture_header& header);
