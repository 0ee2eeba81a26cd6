#pragma once
// The Windows bitmap writer, registered as "bitmap": 14-byte file header,
// 40-byte info header, a palette for 1-byte pixels, then the rows, the first
// one stored being the bottom row of the picture (positive height).
//
// The program runs compose_bitmap alone, with 4-byte pixels, no palette and
// flags 0, so its rows are the caller's block as it stands. write_bitmap,
// the palette and the flags (and the row conversion they start) are the
// library's, kept for its callers.

#include <cstdint>
#include <string>

#include "image/codec_registry.h"

// Writer flags; other bits are ignored. Any of them makes the writer build
// the file's rows in a block of its own (rows padded to 4 bytes, pads zero).
constexpr std::uint32_t flip_rows = 0x01;      // source row i becomes file row height-1-i
constexpr std::uint32_t swap_red_blue = 0x02;  // exchange pixel bytes 0 and 2 (3+ bytes a pixel)
constexpr std::uint32_t packed_rows =
    0x04;  // source rows are width*bytes_per_pixel bytes, unpadded
constexpr std::uint32_t reverse_bytes = 0x08;  // reverse palette entries and 4-byte pixels

// The bitmap write_bitmap would write, composed in memory and nothing
// opened: headers and palette in head, then the rows, built in rows when a
// flag asks for conversion, otherwise the caller's block itself in
// caller_rows (which must outlive the result). A picture too large for a
// bitmap gives only the refusal line, "%s: image of %u x %u pixels at %llu
// bits per pixel is too large\n".
image_file_bytes compose_bitmap(const std::string& path, const std::uint8_t* pixels,
                                std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bytes_per_pixel, std::uint32_t palette_count,
                                const std::uint8_t* palette, std::uint32_t flags);

// Writes the pixel block to path as a bitmap of bytes_per_pixel * 8 bits.
// Without flags the byte_size bytes at pixels are written as they stand,
// laid out as the file's rows; with flags, height source rows are read from
// the block, never more than byte_size bytes of it (rows it lacks are zero).
// 1-byte pixels get palette_count entries (0 or more than 256: all 256) from
// palette over a grey ramp; palette may be null. Returns 0: every failure
// ends the run instead.
// Ends the run with "Could not open %s (%s)\n" or "Could not write %s (%s)\n"
// when the file cannot be created, written or closed, and with
// "%s: image of %u x %u pixels at %llu bits per pixel is too large\n" when
// the file would exceed 4 GiB - 1 bytes (before anything is opened).
std::int32_t write_bitmap(const std::string& path, const std::uint8_t* pixels,
                          std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                          std::uint32_t bytes_per_pixel, std::uint32_t palette_count,
                          const std::uint8_t* palette, std::uint32_t flags);
