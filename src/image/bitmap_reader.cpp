#include "image/bitmap_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files/file_io.h"
#include "image/bitmap_format.h"
#include "image/library_run_end.h"
#include "names/byte_order.h"
#include "names/printable_name.h"

namespace {

// Every failure after the open closes the file before it ends the run, so
// that a harness that catches the end of a run keeps no descriptor open.
struct open_bitmap {
  const char* path;
  int fd;
};

// Fills dest from the file at offset; what the file does not hold stays as
// it is (zero in every block here). A read error ends the run.
void read_into(const open_bitmap& file, std::uint64_t offset, std::uint8_t* dest,
               std::size_t count) {
  if (count == 0) return;
  if (read_at(file.fd, offset, dest, count) < 0) {
    const int error = errno;
    close_file(file.fd);
    end_run("Could not read %s (%s)\n", printable_name(file.path).c_str(), std::strerror(error));
  }
}

bool depth_refused(std::uint16_t bit_count, std::uint32_t flags) {
  switch (bit_count) {
    case 8:
      return (flags & reject_8_bit) != 0;
    case 16:
      return (flags & reject_16_bit) != 0;
    case 24:
      return (flags & reject_24_bit) != 0;
    case 32:
      return (flags & reject_32_bit) != 0;
    default:
      return false;
  }
}

std::uint32_t magnitude(std::int32_t value) {
  return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                   : static_cast<std::uint32_t>(value);
}
// The reading itself, from a file or from bytes in memory: read(offset,
// dest, count) fills dest as far as the source holds. A refusal leaves
// picture's block empty and says which in the result.
enum class bitmap_refusal { none, depth, too_large };

struct bitmap_core_result {
  bitmap_refusal refusal = bitmap_refusal::none;
  bitmap_header_fields fields;
  std::unique_ptr<std::uint8_t[]> pixels;
  std::uint32_t byte_size = 0, width = 0, height = 0, bytes_per_pixel = 0, stride = 0;
  bool palette_read = false;  // 1-byte pixels without expansion: table and entries hold the palette
  std::uint8_t table[bitmap_palette_size] = {};
  std::uint32_t entries = 0;
};

template <class Read>
void read_bitmap_core(Read read, std::uint32_t flags, bitmap_core_result& out) {
  bitmap_headers headers{};
  read(0, headers.data(), headers.size());
  const bitmap_header_fields fields = parse_bitmap_headers(headers);
  out.fields = fields;

  if (depth_refused(fields.bit_count, flags)) {
    out.refusal = bitmap_refusal::depth;
    return;
  }

  const std::uint32_t columns = magnitude(fields.width);
  const std::uint32_t rows = magnitude(fields.height);
  const std::uint32_t pixel_size = fields.bit_count / 8u;
  const bool expand = pixel_size == 1 && (flags & expand_8_to_24) != 0;
  out.width = columns;
  out.height = rows;

  // Every size is 32-bit: a picture whose block, or whose expansion, would
  // not fit is refused before anything is allocated.
  const std::uint64_t row_length = padded_row_length(columns, pixel_size);
  const std::optional<std::uint32_t> block_size = block_size_32(row_length, rows);
  const std::optional<std::uint32_t> expanded_size =
      expand ? block_size_32(std::uint64_t{columns} * 3, rows) : std::optional<std::uint32_t>(0);
  if (!block_size || !expanded_size) {
    out.refusal = bitmap_refusal::too_large;
    return;
  }
  const auto row_bytes = static_cast<std::uint32_t>(row_length);

  // The palette lies right behind the 40-byte info header.
  std::uint32_t entries = 0;
  if (pixel_size == 1) {
    entries = fields.colors_used == 0 || fields.colors_used > bitmap_palette_entries
                  ? static_cast<std::uint32_t>(bitmap_palette_entries)
                  : fields.colors_used;
    read(bitmap_headers_size, out.table, std::size_t{entries} * 4);
  }

  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[*block_size]());
  read(fields.pixel_offset, block.get(), *block_size);

  // Rows of no bytes (a width of 0, or under 8 bits per pixel) need no
  // moving: walking 2^31 of them would only take time.
  const std::uint32_t rows_with_bytes = row_bytes == 0 ? 0 : rows;

  // The rows handed out always run bottom-up.
  if (fields.height < 0 && rows_with_bytes > 1) {
    for (std::uint32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(block.get() + std::size_t{top} * row_bytes,
                       block.get() + std::size_t{top} * row_bytes + row_bytes,
                       block.get() + std::size_t{bottom} * row_bytes);
    }
  }

  std::uint32_t out_size = *block_size;
  std::uint32_t out_pixel_size = pixel_size;
  std::uint32_t out_stride = row_bytes;
  if (expand) {
    std::unique_ptr<std::uint8_t[]> colours(new std::uint8_t[*expanded_size]);
    std::uint8_t* dest = colours.get();
    for (std::uint32_t i = 0; i < rows_with_bytes; ++i) {
      const std::uint8_t* in = block.get() + std::size_t{i} * row_bytes;
      for (std::uint32_t j = 0; j < columns; ++j, dest += 3)
        std::memcpy(dest, out.table + in[j] * 4, 3);
    }
    block = std::move(colours);
    out_size = *expanded_size;
    out_pixel_size = 3;
    out_stride = columns * 3;
  } else if (pixel_size == 1) {
    out.palette_read = true;
    out.entries = entries;
  }
  out.pixels = std::move(block);
  out.byte_size = out_size;
  out.bytes_per_pixel = out_pixel_size;
  out.stride = out_stride;
}

// The line of a refused bitmap, the same from both readers.
std::string refusal_line(const bitmap_core_result& core, const std::string& path) {
  if (core.refusal == bitmap_refusal::depth) {
    return format_line("%s: Unsupported color depth (%d-bit)\n", printable_name(path).c_str(),
                       static_cast<int>(core.fields.bit_count));
  }
  return format_line(bitmap_too_large_format, printable_name(path).c_str(), core.width, core.height,
                     static_cast<unsigned long long>(core.fields.bit_count));
}

}  // namespace

std::int32_t read_bitmap(const std::string& path, std::uint8_t** pixels, std::uint32_t* byte_size,
                         std::uint32_t* width, std::uint32_t* height,
                         std::uint32_t* bytes_per_pixel, std::uint32_t* stride, std::uint32_t flags,
                         std::uint32_t* palette_count, std::uint8_t** palette) {
  const open_bitmap file{path.c_str(), open_for_reading(path.c_str())};
  if (file.fd < 0)
    end_run("Could not open %s (%s)\n", printable_name(file.path).c_str(), std::strerror(errno));

  bitmap_core_result core;
  read_bitmap_core([&](std::uint64_t offset, std::uint8_t* dest,
                       std::size_t count) { read_into(file, offset, dest, count); },
                   flags, core);
  if (core.refusal != bitmap_refusal::none) {
    close_file(file.fd);
    end_run("%s", refusal_line(core, file.path).c_str());
  }
  if (core.palette_read && palette != nullptr) {
    *palette_count = core.entries;
    std::memcpy(*palette, core.table, std::size_t{core.entries} * 4);
  }

  const bool closed = close_file(file.fd);
  *pixels = core.pixels.release();
  *byte_size = core.byte_size;
  *width = core.width;
  *height = core.height;
  *bytes_per_pixel = core.bytes_per_pixel;
  *stride = core.stride;
  return closed ? 0 : -1;
}

bitmap_picture read_bitmap_bytes(byte_span file, std::uint32_t flags, const std::string& path) {
  bitmap_picture picture;
  bitmap_core_result core;
  read_bitmap_core(
      [&](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
        if (offset >= file.size()) return;
        std::memcpy(dest, file.data() + offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size() - offset)));
      },
      flags, core);
  if (core.refusal != bitmap_refusal::none) {
    picture.refusal = refusal_line(core, path);
    return picture;
  }
  picture.pixels = std::move(core.pixels);
  picture.byte_size = core.byte_size;
  picture.width = core.width;
  picture.height = core.height;
  picture.bytes_per_pixel = core.bytes_per_pixel;
  picture.stride = core.stride;
  picture.bit_count = core.fields.bit_count;
  return picture;
}

bitmap_layout read_bitmap_layout(byte_span file) {
  // The headers and the four masks after the 40-byte info header, zero
  // where the file ends first.
  std::array<std::uint8_t, bitmap_mask_field::alpha + 4> bytes{};
  std::memcpy(bytes.data(), file.data(), std::min(bytes.size(), file.size()));
  bitmap_headers headers{};
  std::memcpy(headers.data(), bytes.data(), headers.size());
  bitmap_layout layout;
  layout.fields = parse_bitmap_headers(headers);
  layout.info_size = load_le32(&bytes[bitmap_field::info_size]);
  layout.compression = load_le32(&bytes[bitmap_field::compression]);
  layout.header_end = bitmap_headers_size;
  const bool bitfields = layout.compression == bitmap_compression_bitfields ||
                         layout.compression == bitmap_compression_alpha_bitfields;
  if (bitfields) {
    layout.red_mask = load_le32(&bytes[bitmap_mask_field::red]);
    layout.green_mask = load_le32(&bytes[bitmap_mask_field::green]);
    layout.blue_mask = load_le32(&bytes[bitmap_mask_field::blue]);
    layout.header_end = bitmap_mask_field::blue + 4;
    if (layout.info_size >= bitmap_info_with_alpha_mask ||
        layout.compression == bitmap_compression_alpha_bitfields) {
      layout.alpha_mask = load_le32(&bytes[bitmap_mask_field::alpha]);
      layout.header_end = bitmap_mask_field::alpha + 4;
    }
  }
  return layout;
}
