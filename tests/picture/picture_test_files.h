#pragma once
// Pictures the picture readers' tests read, written here byte by byte: PNG
// (chunks, zlib and Adam7 passes as the format has them), bitmaps and DDS
// files. The picture is the letter "F" (image/f_picture.h's shape), each
// pixel of it two pixels wide and high, so that Adam7's seven passes all
// hold pixels; every pixel's channels differ from its neighbours', and the
// letter has no symmetry, so a flip, a mirror, a swap of channels or of
// rows shows.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/f_picture.h"
#include "names/byte_order.h"
#include "support/test_byte_order.h"

namespace picture_files {

constexpr std::uint32_t width = f_picture::width * 2;    // 6
constexpr std::uint32_t height = f_picture::height * 2;  // 10

using rgba_pixel = std::array<std::uint8_t, 4>;
using bytes = std::vector<std::uint8_t>;

inline bool in_letter(std::uint32_t x, std::uint32_t y) {
  return f_picture::shape[y / 2][x / 2] == 'R';
}
inline std::uint32_t index_of(std::uint32_t x, std::uint32_t y) { return y * width + x; }

// The picture's own colours: red where the letter is, every channel moved
// by the pixel's index.
inline rgba_pixel colour(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t i = index_of(x, y);
  return {static_cast<std::uint8_t>(in_letter(x, y) ? 0xF0 - i : 0x10 + i),
          static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(0xFF - i * 3),
          static_cast<std::uint8_t>(0x80 + i)};
}

// width*height*4 bytes of what pixel(x, y) gives, rows top-down.
inline bytes rgba_of(const std::function<rgba_pixel(std::uint32_t, std::uint32_t)>& pixel,
                     std::uint32_t w = width, std::uint32_t h = height) {
  bytes out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const rgba_pixel p = pixel(x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

// ---- PNG ----

struct png_description {
  std::uint32_t w = width, h = height;
  std::uint8_t colour_type = 6, bit_depth = 8;
  bool interlaced = false;
  // The samples of pixel (x, y), as many as the colour type has.
  std::function<std::vector<std::uint16_t>(std::uint32_t, std::uint32_t)> samples;
  bytes plte, trns;  // chunk bodies, written when not empty
};

inline void put_chunk(bytes& png, const char* type, const bytes& body) {
  std::uint8_t length[4];
  store_be32(length, static_cast<std::uint32_t>(body.size()));
  png.insert(png.end(), length, length + 4);
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  std::uint8_t crc[4];
  store_be32(crc, static_cast<std::uint32_t>(
                      crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  png.insert(png.end(), crc, crc + 4);
}

inline unsigned channels_of(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// The scanlines of the pixels from (x0, y0) in steps of (dx, dy), each with
// filter byte 0, samples packed from the high bit.
inline void put_scanlines(const png_description& d, std::uint32_t x0, std::uint32_t y0,
                          std::uint32_t dx, std::uint32_t dy, bytes& raw) {
  for (std::uint32_t y = y0; y < d.h; y += dy) {
    if (x0 >= d.w) return;
    raw.push_back(0);
    std::uint32_t bits = 0, used = 0;
    for (std::uint32_t x = x0; x < d.w; x += dx) {
      for (std::uint16_t s : d.samples(x, y)) {
        if (d.bit_depth == 16) {
          raw.push_back(static_cast<std::uint8_t>(s >> 8));
          raw.push_back(static_cast<std::uint8_t>(s));
        } else if (d.bit_depth == 8) {
          raw.push_back(static_cast<std::uint8_t>(s));
        } else {
          bits = (bits << d.bit_depth) | s;
          used += d.bit_depth;
          if (used == 8) {
            raw.push_back(static_cast<std::uint8_t>(bits));
            bits = used = 0;
          }
        }
      }
    }
    if (used != 0) raw.push_back(static_cast<std::uint8_t>(bits << (8 - used)));
  }
}

// The PNG file of d, its image data in one IDAT chunk.
inline bytes png_file(const png_description& d) {
  bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bytes ihdr(13);
  store_be32(ihdr.data(), d.w);
  store_be32(ihdr.data() + 4, d.h);
  ihdr[8] = d.bit_depth;
  ihdr[9] = d.colour_type;
  ihdr[12] = d.interlaced ? 1 : 0;
  put_chunk(png, "IHDR", ihdr);
  if (!d.plte.empty()) put_chunk(png, "PLTE", d.plte);
  if (!d.trns.empty()) put_chunk(png, "tRNS", d.trns);
  bytes raw;
  if (!d.interlaced) {
    put_scanlines(d, 0, 0, 1, 1, raw);
  } else {
    const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) put_scanlines(d, p[0], p[1], p[2], p[3], raw);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  bytes idat(size);
  compress2(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  idat.resize(size);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return png;
}

// ---- bitmaps ----

struct bitmap_description {
  std::uint16_t bit_count = 32;
  std::uint32_t info_size = 40;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;  // written right after the 40 bytes of the info header
  bool top_down = false;
  // The bytes of pixel (x, y) as the file stores them.
  std::function<bytes(std::uint32_t, std::uint32_t)> pixel;
  std::uint32_t w = width, h = height;
};

inline bytes bitmap_file(const bitmap_description& d) {
  bytes info(d.info_size, 0);
  store_le32(info.data(), d.info_size);
  store_le32(info.data() + 4, d.w);
  store_le32(info.data() + 8,
             d.top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(d.h)) : d.h);
  store_le16(info.data() + 12, 1);
  store_le16(info.data() + 14, d.bit_count);
  store_le32(info.data() + 16, d.compression);
  // Masks in the header itself (52 bytes and up) or behind the 40 bytes.
  bytes masks(d.masks.size() * 4);
  for (std::size_t i = 0; i < d.masks.size(); ++i) store_le32(masks.data() + i * 4, d.masks[i]);
  if (d.info_size > 40) {
    std::memcpy(info.data() + 40, masks.data(),
                std::min<std::size_t>(masks.size(), d.info_size - 40));
    masks.clear();
  }
  bytes rows;
  const std::size_t row_bytes = (std::size_t{d.w} * (d.bit_count / 8) + 3) & ~std::size_t{3};
  for (std::uint32_t i = 0; i < d.h; ++i) {
    const std::uint32_t y = d.top_down ? i : d.h - 1 - i;
    bytes row;
    for (std::uint32_t x = 0; x < d.w; ++x) {
      const bytes p = d.pixel(x, y);
      row.insert(row.end(), p.begin(), p.end());
    }
    row.resize(row_bytes, 0);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  // One block of the final size, filled in place (growing a 14-byte vector
  // draws GCC 12's false array-bounds warning at -O3).
  const std::size_t offset = 14 + info.size() + masks.size();
  bytes file(offset + rows.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  store_le32(file.data() + 2, static_cast<std::uint32_t>(file.size()));
  store_le32(file.data() + 10, static_cast<std::uint32_t>(offset));
  std::memcpy(file.data() + 14, info.data(), info.size());
  if (!masks.empty()) std::memcpy(file.data() + 14 + info.size(), masks.data(), masks.size());
  if (!rows.empty()) std::memcpy(file.data() + offset, rows.data(), rows.size());
  return file;
}

// ---- DDS ----

struct dds_description {
  std::uint32_t w = width, h = height;
  std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
  std::uint32_t mipmaps = 0;
  std::uint32_t pixel_flags = 0x4;  // a FourCC
  const char* fourcc = "DXT1";
  std::uint32_t bit_count = 0;
  std::array<std::uint32_t, 4> masks = {};  // red, green, blue, alpha
  std::uint32_t caps2 = 0;
  // The extended header, when fourcc is "DX10": format, dimension, misc
  // flag, array size.
  std::array<std::uint32_t, 4> dx10 = {0, 3, 0, 1};
  bytes data;  // every level, as stored
};

inline bytes dds_file(const dds_description& d) {
  bytes file(128, 0);
  std::memcpy(file.data(), "DDS ", 4);
  store_le32(file.data() + 4, 124);
  store_le32(file.data() + 8, d.flags | (d.mipmaps > 1 ? 0x20000u : 0u));
  store_le32(file.data() + 12, d.h);
  store_le32(file.data() + 16, d.w);
  store_le32(file.data() + 28, d.mipmaps);
  store_le32(file.data() + 76, 32);
  store_le32(file.data() + 80, d.pixel_flags);
  if (d.fourcc != nullptr) std::memcpy(file.data() + 84, d.fourcc, 4);
  store_le32(file.data() + 88, d.bit_count);
  for (int i = 0; i < 4; ++i) store_le32(file.data() + 92 + 4 * i, d.masks[i]);
  store_le32(file.data() + 108, 0x1000 | (d.mipmaps > 1 ? 0x400008u : 0u));
  store_le32(file.data() + 112, d.caps2);
  if (d.fourcc != nullptr && std::strncmp(d.fourcc, "DX10", 4) == 0) {
    bytes dx10(20, 0);
    store_le32(dx10.data(), d.dx10[0]);
    store_le32(dx10.data() + 4, d.dx10[1]);
    store_le32(dx10.data() + 8, d.dx10[2]);
    store_le32(dx10.data() + 12, d.dx10[3]);
    file.insert(file.end(), dx10.begin(), dx10.end());
  }
  file.insert(file.end(), d.data.begin(), d.data.end());
  return file;
}

}  // namespace picture_files
