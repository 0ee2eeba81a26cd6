#pragma once
// The layout of an uncompressed Windows bitmap: a 14-byte file header and a
// 40-byte info header, then an optional palette of 4-byte entries (blue,
// green, red, reserved), then the pixel rows, each padded to a multiple of 4
// bytes. Every field is little-endian and goes through names/byte_order.h;
// nothing here touches a file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t bitmap_file_header_size = 14;
constexpr std::size_t bitmap_info_header_size = 40;
constexpr std::size_t bitmap_headers_size = bitmap_file_header_size + bitmap_info_header_size;
constexpr std::size_t bitmap_palette_entries = 256;
constexpr std::size_t bitmap_palette_entry_size = 4;
constexpr std::size_t bitmap_palette_size = bitmap_palette_entries * bitmap_palette_entry_size;

// Offsets of the header fields from the start of the file.
namespace bitmap_field {
constexpr std::size_t type = 0;                 // 2 bytes: "BM"
constexpr std::size_t file_size = 2;            // 4: headers + palette + pixel rows
constexpr std::size_t reserved_1 = 6;           // 2
constexpr std::size_t reserved_2 = 8;           // 2
constexpr std::size_t pixel_offset = 10;        // 4: where the pixel rows begin
constexpr std::size_t info_size = 14;           // 4: 40 for this form of the info header
constexpr std::size_t width = 18;               // 4, signed
constexpr std::size_t height = 22;              // 4, signed; negative: rows stored top-down
constexpr std::size_t planes = 26;              // 2: 1
constexpr std::size_t bit_count = 28;           // 2: bits per pixel
constexpr std::size_t compression = 30;         // 4: 0, uncompressed
constexpr std::size_t image_size = 34;          // 4
constexpr std::size_t x_pixels_per_meter = 38;  // 4
constexpr std::size_t y_pixels_per_meter = 42;  // 4
constexpr std::size_t colors_used = 46;         // 4: palette entries; 0 means all
constexpr std::size_t colors_important = 50;    // 4
}  // namespace bitmap_field

// Bit masks, for 16 and 32 bits with BI_BITFIELDS: right behind the 40-byte
// info header, where the longer headers (52 bytes and up: red, green and
// blue; 56 and up: alpha too) hold them as fields of their own.
namespace bitmap_mask_field {
constexpr std::size_t red = 54;    // 4
constexpr std::size_t green = 58;  // 4
constexpr std::size_t blue = 62;   // 4
constexpr std::size_t alpha =
    66;  // 4: only in a header of 56 bytes and up, or with BI_ALPHABITFIELDS
}  // namespace bitmap_mask_field
constexpr std::uint32_t bitmap_info_with_rgb_masks = 52;   // BITMAPV2INFOHEADER
constexpr std::uint32_t bitmap_info_with_alpha_mask = 56;  // BITMAPV3INFOHEADER
// biCompression's values the readers tell apart.
constexpr std::uint32_t bitmap_compression_rgb = 0;              // BI_RGB
constexpr std::uint32_t bitmap_compression_bitfields = 3;        // BI_BITFIELDS
constexpr std::uint32_t bitmap_compression_alpha_bitfields = 6;  // BI_ALPHABITFIELDS
static_assert(bitmap_mask_field::red == bitmap_headers_size);
static_assert(bitmap_mask_field::blue + 4 == bitmap_file_header_size + bitmap_info_with_rgb_masks);
static_assert(bitmap_mask_field::alpha + 4 ==
              bitmap_file_header_size + bitmap_info_with_alpha_mask);

static_assert(bitmap_file_header_size == 14 && bitmap_info_header_size == 40);
static_assert(bitmap_field::info_size == bitmap_file_header_size,
              "the info header follows the file header");
static_assert(bitmap_field::colors_important + 4 == bitmap_headers_size,
              "the last info field ends the headers");
static_assert(bitmap_palette_size == 1024);

using bitmap_headers = std::array<std::uint8_t, bitmap_headers_size>;

// The line that refuses a picture whose bitmap, or whose block in memory,
// would not fit in 32 bits: path, width, height, bits per pixel (a 64-bit
// count, as a writer's pixel size times 8 need not fit in 32 bits).
constexpr const char bitmap_too_large_format[] =
    "%s: image of %u x %u pixels at %llu bits per pixel is too large\n";

// The header values the writer chooses; every other field is fixed ("BM",
// info size 40, one plane, everything else 0, colors_used included).
struct bitmap_header_values {
  std::uint32_t file_size = 0;
  std::uint32_t pixel_offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // stored as given: positive means bottom-up rows
  std::uint16_t bit_count = 0;
};

// The 54 header bytes for the values.
bitmap_headers compose_bitmap_headers(const bitmap_header_values& values);

// The header fields a reader uses; the others are not looked at.
struct bitmap_header_fields {
  std::uint32_t pixel_offset = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t colors_used = 0;
};

// Reads the fields out of the 54 header bytes.
bitmap_header_fields parse_bitmap_headers(const bitmap_headers& headers);

// Bytes of a row of width pixels, padded to a multiple of 4. Exact for every
// 32-bit width and pixel size (the sum stays below 2^64).
constexpr std::uint64_t padded_row_length(std::uint32_t width, std::uint32_t bytes_per_pixel) {
  return (std::uint64_t{width} * bytes_per_pixel + 3) & ~std::uint64_t{3};
}

// rows * row_length when both the row length and the product fit in 32 bits
// (a row too long for 32 bits is refused even with no rows), else nothing.
std::optional<std::uint32_t> block_size_32(std::uint64_t row_length, std::uint32_t rows);
