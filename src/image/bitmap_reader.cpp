#include "image/bitmap_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "image/bitmap_format.h"
#include "image/library_run_end.h"
#include "util/file_io.h"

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
    end_run("Could not read %s (%s)\n", file.path, std::strerror(error));
  }
}

bool depth_refused(std::uint16_t bit_count, std::uint32_t flags) {
  switch (bit_count) {
    case 8: return (flags & reject_8_bit) != 0;
    case 16: return (flags & reject_16_bit) != 0;
    case 24: return (flags & reject_24_bit) != 0;
    case 32: return (flags & reject_32_bit) != 0;
    default: return false;
  }
}

std::uint32_t magnitude(std::int32_t value) {
  return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                   : static_cast<std::uint32_t>(value);
}

}  // namespace

std::int32_t read_bitmap(const std::string& path, std::uint8_t** pixels, std::uint32_t* byte_size,
                         std::uint32_t* width, std::uint32_t* height,
                         std::uint32_t* bytes_per_pixel, std::uint32_t* stride, std::uint32_t flags,
                         std::uint32_t* palette_count, std::uint8_t** palette) {
  const open_bitmap file{path.c_str(), open_for_reading(path.c_str())};
  if (file.fd < 0) end_run("Could not open %s (%s)\n", file.path, std::strerror(errno));

  bitmap_headers headers{};
  read_into(file, 0, headers.data(), headers.size());
  const bitmap_header_fields fields = parse_bitmap_headers(headers);

  if (depth_refused(fields.bit_count, flags)) {
    close_file(file.fd);
    end_run("%s: Unsupported color depth (%d-bit)\n", file.path, static_cast<int>(fields.bit_count));
  }

  const std::uint32_t columns = magnitude(fields.width);
  const std::uint32_t rows = magnitude(fields.height);
  const std::uint32_t pixel_size = fields.bit_count / 8u;
  const bool expand = pixel_size == 1 && (flags & expand_8_to_24) != 0;

  // Every size is 32-bit: a picture whose block, or whose expansion, would
  // not fit is refused before anything is allocated.
  const std::uint64_t row_length = padded_row_length(columns, pixel_size);
  const std::optional<std::uint32_t> block_size = block_size_32(row_length, rows);
  const std::optional<std::uint32_t> expanded_size =
      expand ? block_size_32(std::uint64_t{columns} * 3, rows) : std::optional<std::uint32_t>(0);
  if (!block_size || !expanded_size) {
    close_file(file.fd);
    end_run(bitmap_too_large_format, file.path, columns, rows,
            static_cast<unsigned long long>(fields.bit_count));
  }
  const auto row_bytes = static_cast<std::uint32_t>(row_length);

  // The palette lies right behind the 40-byte info header.
  std::uint8_t table[bitmap_palette_size] = {};
  std::uint32_t entries = 0;
  if (pixel_size == 1) {
    entries = fields.colors_used == 0 || fields.colors_used > bitmap_palette_entries
                  ? static_cast<std::uint32_t>(bitmap_palette_entries)
                  : fields.colors_used;
    read_into(file, bitmap_headers_size, table, std::size_t{entries} * 4);
  }

  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[*block_size]());
  read_into(file, fields.pixel_offset, block.get(), *block_size);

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
    std::uint8_t* out = colours.get();
    for (std::uint32_t i = 0; i < rows_with_bytes; ++i) {
      const std::uint8_t* in = block.get() + std::size_t{i} * row_bytes;
      for (std::uint32_t j = 0; j < columns; ++j, out += 3) std::memcpy(out, table + in[j] * 4, 3);
    }
    block = std::move(colours);
    out_size = *expanded_size;
    out_pixel_size = 3;
    out_stride = columns * 3;
  } else if (pixel_size == 1 && palette != nullptr) {
    *palette_count = entries;
    std::memcpy(*palette, table, std::size_t{entries} * 4);
  }

  const bool closed = close_file(file.fd);
  *pixels = block.release();
  *byte_size = out_size;
  *width = columns;
  *height = rows;
  *bytes_per_pixel = out_pixel_size;
  *stride = out_stride;
  return closed ? 0 : -1;
}
