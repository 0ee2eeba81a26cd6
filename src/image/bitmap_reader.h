#pragma once
// The Windows bitmap reader, registered as "bitmap": uncompressed files with
// the 40-byte info header, as the bitmap writer makes them. dunmarrow
// registers it and never reads a bitmap: read_bitmap is kept for the
// library's callers; dunmarrow-pack reads edited copies through
// read_bitmap_bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/composed_file.h"
#include "image/bitmap_format.h"
#include "image/codec_registry.h"

// Reader flags; other bits are ignored.
constexpr std::uint32_t reject_8_bit = 0x01;   // refuse files of 8 bits per pixel
constexpr std::uint32_t reject_16_bit = 0x02;  // ... of 16 bits
constexpr std::uint32_t reject_24_bit = 0x04;  // ... of 24 bits
constexpr std::uint32_t reject_32_bit = 0x08;  // ... of 32 bits
constexpr std::uint32_t expand_8_to_24 =
    0x10;  // 1-byte pixels become their palette colour, 3 bytes

// Reads the bitmap at path into a new block of *byte_size bytes (release it
// with delete[]), rows bottom-up, rows of *stride bytes (padded to 4, or
// width * 3 unpadded after expand_8_to_24). Out-parameters 2 to 7 are always
// written. For 1-byte pixels without expansion, when palette is not null,
// *palette_count gets the file's entry count (biClrUsed, 0 or over 256
// meaning 256) and *palette that many 4-byte entries (1024 bytes suffice).
// Bytes a short file does not hold read as zero; nothing is validated.
// Returns 0, or -1 when closing the file failed. Ends the run, with the
// reader's line of the README's "Image library", when the file cannot be
// opened or read, when the flags refuse its depth, or when the block, or
// its expansion, would not fit in 32 bits.
std::int32_t read_bitmap(const std::string& path, std::uint8_t** pixels, std::uint32_t* byte_size,
                         std::uint32_t* width, std::uint32_t* height,
                         std::uint32_t* bytes_per_pixel, std::uint32_t* stride, std::uint32_t flags,
                         std::uint32_t* palette_count, std::uint8_t** palette);

// A bitmap read from bytes in memory, as read_bitmap reads a file.
struct bitmap_picture {
  std::string refusal;  // not empty: the line read_bitmap would end the run with; no block
  std::unique_ptr<std::uint8_t[]> pixels;
  std::uint32_t byte_size = 0, width = 0, height = 0, bytes_per_pixel = 0, stride = 0;
  std::uint16_t bit_count = 0;  // biBitCount as the file gives it
};

// read_bitmap on the bytes of file, path naming it in a refusal: the same
// block, sizes and refusals (the flags' depths, a block beyond 32 bits),
// bytes the file does not hold read as zero; the palette is not handed
// out. Opens, prints and ends nothing.
bitmap_picture read_bitmap_bytes(byte_span file, std::uint32_t flags, const std::string& path);

// What a bitmap's headers say beyond the fields the reader uses: the info
// header's size, the compression and the bit masks, for a caller that
// tells pixel layouts apart before it reads the pixels.
struct bitmap_layout {
  bitmap_header_fields fields;
  std::uint32_t info_size = 0;
  std::uint32_t compression = 0;
  // As the file gives them where its header or compression holds them
  // (BI_BITFIELDS: red, green, blue; alpha in a header of 56 bytes and up,
  // or with BI_ALPHABITFIELDS), else 0.
  std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, alpha_mask = 0;
  std::size_t header_end = 0;  // the file must hold this many bytes for the fields above
};

// The layout of the bitmap in file; bytes the file does not hold read as
// zero (header_end says how far it must reach). Allocates nothing.
bitmap_layout read_bitmap_layout(byte_span file);
