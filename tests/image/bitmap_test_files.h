#pragma once
// Bitmap files put together by hand, field by field at the offsets of the
// published layout, to compare the writer's files with and to feed the
// reader. Deliberately independent of src/image/bitmap_format.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "names/byte_order.h"

struct bitmap_file_fields {
  std::uint32_t file_size = 0;     // 0: 54 + palette + pixels
  std::uint32_t pixel_offset = 0;  // 0: 54 + palette
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t colors_used = 0;
};

// The fields a test varies; the sizes and offsets follow from the contents.
inline bitmap_file_fields header_of(std::int32_t width, std::int32_t height,
                                    std::uint16_t bit_count, std::uint32_t colors_used = 0) {
  bitmap_file_fields f;
  f.width = width;
  f.height = height;
  f.bit_count = bit_count;
  f.colors_used = colors_used;
  return f;
}

inline std::vector<std::uint8_t> bitmap_file(const bitmap_file_fields& f,
                                             const std::vector<std::uint8_t>& palette,
                                             const std::vector<std::uint8_t>& pixels) {
  // The whole file at once, the header filled in below: GCC 12 at -O3 warns
  // (-Warray-bounds), falsely, when the palette is inserted after 54 bytes.
  std::vector<std::uint8_t> file(54 + palette.size() + pixels.size(), 0);
  const auto total = static_cast<std::uint32_t>(file.size());
  file[0] = 'B';
  file[1] = 'M';
  store_le32(&file[2], f.file_size != 0 ? f.file_size : total);
  store_le32(&file[10], f.pixel_offset != 0 ? f.pixel_offset
                                            : static_cast<std::uint32_t>(54 + palette.size()));
  store_le32(&file[14], 40);
  store_le32(&file[18], static_cast<std::uint32_t>(f.width));
  store_le32(&file[22], static_cast<std::uint32_t>(f.height));
  store_le16(&file[26], 1);
  store_le16(&file[28], f.bit_count);
  store_le32(&file[46], f.colors_used);
  const auto pixels_at = std::copy(palette.begin(), palette.end(), file.begin() + 54);
  std::copy(pixels.begin(), pixels.end(), pixels_at);
  return file;
}

// The grey ramp, entry i = (i, i, i, 0), for the first count entries.
inline std::vector<std::uint8_t> grey_ramp(std::uint32_t count = 256) {
  std::vector<std::uint8_t> ramp;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    ramp.insert(ramp.end(), {g, g, g, 0});
  }
  return ramp;
}

// count palette entries that are all different from the grey ramp and from
// each other: (i, 255 - i, i ^ 0x5A, 0x40 + i % 64).
inline std::vector<std::uint8_t> colour_palette(std::uint32_t count) {
  std::vector<std::uint8_t> palette;
  for (std::uint32_t i = 0; i < count; ++i) {
    palette.insert(palette.end(),
                   {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i ^ 0x5A), static_cast<std::uint8_t>(0x40 + i % 64)});
  }
  return palette;
}
