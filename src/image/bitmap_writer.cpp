/*
 * Turns a pixel block into the parts of a bitmap file. compose_bitmap decides which conversions
 * apply, works out the sizes and refuses with a text line before any row is allocated; then it
 * takes either rows built by convert_rows or a view of the caller's block, and adds headers and
 * palette last. write_bitmap ends the run on a refusal, and otherwise passes the parts on in file
 * order. No state outlives a call.
 */
#include "image/bitmap_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "image/bitmap_format.h"
#include "image/library_run_end.h"
#include "names/printable_name.h"

namespace {

using palette_table = std::array<std::uint8_t, bitmap_palette_size>;

std::string too_large_line(const std::string& path, std::uint32_t width, std::uint32_t height,
                           std::uint32_t bytes_per_pixel) {
  // The factor 8 is applied in 64 bits, so even a huge bytes_per_pixel is reported without
  // wrapping, and the type matches the format's %llu.
  return format_line(bitmap_too_large_format, printable_name(path.c_str()).c_str(), width, height,
                     static_cast<unsigned long long>(bytes_per_pixel) * 8);
}

// The grey ramp with the caller's entries over its start.
palette_table build_palette(std::uint32_t entries, const std::uint8_t* palette, bool reverse) {
  // Zeroed first because the ramp sets only three bytes of each entry: entry 5 becomes 5, 5, 5, 0.
  palette_table table{};
  for (std::size_t i = 0; i < bitmap_palette_entries; ++i) {
    auto grey = static_cast<std::uint8_t>(i);
    table[i * 4] = grey;
    table[i * 4 + 1] = grey;
    table[i * 4 + 2] = grey;
  }
  // The caller's palette must hold entries * 4 bytes, which is 1024 when compose_bitmap turned a
  // count of 0 into 256. With entries 0 nothing is copied.
  if (palette != nullptr) std::memcpy(table.data(), palette, std::size_t{entries} * 4);
  // Ramp and caller entries are both turned round, so 5, 5, 5, 0 becomes 0, 5, 5, 5.
  if (reverse) {
    for (std::size_t at = 0; at < table.size(); at += 4) {
      std::reverse(table.begin() + static_cast<std::ptrdiff_t>(at),
                   table.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
  }
  return table;
}

struct row_conversion {
  bool flip = false, swap = false, packed = false, reverse = false;
  // Decides in compose_bitmap between a converted copy and the caller's own block, so a new
  // conversion has to be counted here or it is silently skipped.
  bool any() const { return flip || swap || packed || reverse; }
};

// The file's rows built from the caller's: height rows of padded_stride
// bytes, pads zero. Source rows the block does not hold stay zero.
std::vector<std::uint8_t> convert_rows(const std::uint8_t* pixels, std::uint32_t byte_size,
                                       std::uint32_t width, std::uint32_t height,
                                       std::uint32_t bytes_per_pixel, std::uint32_t padded_stride,
                                       std::uint32_t converted_size, row_conversion how) {
  std::vector<std::uint8_t> rows(converted_size);
  // Packed rows advance by their data alone: at width 3 with 3-byte pixels, row 2 starts at byte
  // 18 of the source but at byte 24 of the file, whose rows take 12 bytes.
  const std::uint64_t source_row =
      how.packed ? std::uint64_t{width} * bytes_per_pixel : std::uint64_t{padded_stride};
  const std::size_t data_bytes = std::size_t{width} * bytes_per_pixel;
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint32_t row = how.flip ? height - 1 - i : i;
    std::uint8_t* out = rows.data() + std::size_t{row} * padded_stride;
    const std::uint64_t from = std::uint64_t{i} * source_row;
    // Guards the subtraction below from wrapping and cuts a partial last row. With byte_size 10
    // and 4-byte source rows, row 2 copies 2 bytes and row 3 none.
    if (from < byte_size) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(source_row, byte_size - from));
      std::memcpy(out, pixels + from, count);
    }
    // Reversal comes before the red-blue swap, and the order shows when both are set: bytes 1 2 3
    // 4 become 4 3 2 1, then 2 3 4 1.
    if (how.reverse && bytes_per_pixel == 4) {
      for (std::size_t at = 0; at < data_bytes; at += 4) {
        std::swap(out[at], out[at + 3]);
        std::swap(out[at + 1], out[at + 2]);
      }
    }
    if (how.swap) {
      for (std::size_t at = 0; at < data_bytes; at += bytes_per_pixel)
        std::swap(out[at], out[at + 2]);
    }
  }
  return rows;
}

}  // namespace

image_file_bytes compose_bitmap(const std::string& path, const std::uint8_t* pixels,
                                std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bytes_per_pixel, std::uint32_t palette_count,
                                const std::uint8_t* palette, std::uint32_t flags) {
  image_file_bytes file;
  row_conversion how;
  how.flip = (flags & flip_rows) != 0;
  // Pixels under 3 bytes have no byte 2 to exchange, so the flag is dropped; if it was the only
  // one, the caller's block is used unconverted.
  how.swap = (flags & swap_red_blue) != 0 && bytes_per_pixel >= 3;
  how.packed = (flags & packed_rows) != 0;
  how.reverse = (flags & reverse_bytes) != 0;

  // Only 1-byte pixels carry a palette; the table has room for 256 entries.
  std::uint32_t palette_entries = 0;
  if (bytes_per_pixel == 1) {
    palette_entries = palette_count == 0 || palette_count > bitmap_palette_entries
                          ? static_cast<std::uint32_t>(bitmap_palette_entries)
                          : palette_count;
  }
  const std::uint32_t palette_bytes = palette_entries * 4;

  // Without conversion byte_size alone counts and is not compared with width and height; with
  // conversion the size follows from the dimensions instead.
  std::uint32_t pixel_bytes = byte_size;
  std::uint32_t padded_stride = 0;
  if (how.any()) {
    const std::uint64_t stride = padded_row_length(width, bytes_per_pixel);
    const std::optional<std::uint32_t> size = block_size_32(stride, height);
    if (!size) {
      file.refusal = too_large_line(path, width, height, bytes_per_pixel);
      return file;
    }
    padded_stride = static_cast<std::uint32_t>(stride);
    pixel_bytes = *size;
  }
  const std::uint64_t file_size = std::uint64_t{bitmap_headers_size} + palette_bytes + pixel_bytes;
  // A pixel block can fit in 32 bits and the whole file still not: 4294967280 bytes plus 54 of
  // headers is over the limit of 4294967295. The sum is therefore made in 64 bits.
  if (file_size > UINT32_MAX) {
    file.refusal = too_large_line(path, width, height, bytes_per_pixel);
    return file;
  }

  // Both size checks are behind us, so a refused picture never costs the allocation in
  // convert_rows.
  if (how.any()) {
    file.rows = convert_rows(pixels, byte_size, width, height, bytes_per_pixel, padded_stride,
                             pixel_bytes, how);
  } else {
    file.caller_rows = byte_span(pixels, byte_size);  // the caller's block, not a copy
  }

  bitmap_header_values values;
  values.file_size = static_cast<std::uint32_t>(file_size);
  // A full palette puts the pixels at 54 + 1024 = 1078, no palette at 54.
  values.pixel_offset = static_cast<std::uint32_t>(bitmap_headers_size + palette_bytes);
  values.width = width;
  values.height = height;
  values.bit_count = static_cast<std::uint16_t>(bytes_per_pixel * 8);
  const bitmap_headers headers = compose_bitmap_headers(values);
  const palette_table table = build_palette(palette_entries, palette, how.reverse);
  file.head.reserve(headers.size() + palette_bytes);
  file.head.insert(file.head.end(), headers.begin(), headers.end());
  // Only the entries in use are copied. For pixels wider than one byte palette_bytes is 0, and the
  // table adds nothing.
  file.head.insert(file.head.end(), table.begin(), table.begin() + palette_bytes);
  return file;
}

std::int32_t write_bitmap(const std::string& path, const std::uint8_t* pixels,
                          std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                          std::uint32_t bytes_per_pixel, std::uint32_t palette_count,
                          const std::uint8_t* palette, std::uint32_t flags) {
  const image_file_bytes file = compose_bitmap(path, pixels, byte_size, width, height,
                                               bytes_per_pixel, palette_count, palette, flags);
  // Has to precede the write: a refused result has empty parts, and passing them on would write a
  // file without content.
  if (!file.refusal.empty()) end_run("%s", file.refusal.c_str());
  // At most one of rows and caller_rows holds bytes, so listing both gives the right file either
  // way.
  write_output_file(path, {file.head, file.rows, file.caller_rows});
  return 0;  // a failed create, write or close has already ended the run
}
