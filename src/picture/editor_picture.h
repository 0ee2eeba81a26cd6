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

#include "files/composed_file.h"
#include "picture/picture_record.h"

// The header of the picture in file; no pixel is decoded, nothing is
// allocated from the sizes it claims. With a refusal, every other field
// keeps its default.
picture_header read_picture_header(byte_span file);

// Decodes file, whose read_picture_header gave header with no refusal; the
// caller has checked its size. A refusal found while decoding leaves blocks
// and rgba empty.
editor_picture read_picture(byte_span file, const picture_header& header);
