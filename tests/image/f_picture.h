#pragma once
// The test picture of the image tests: a red "F" on blue, 3 pixels wide and
// 5 rows high, with no symmetry, so that a flip, a mirror, a transpose or a
// red/blue exchange changes it. Row 0 is the top of the letter; pixels are
// in bitmap byte order (blue, green, red, alpha), each with an alpha of its
// own so that a pixel moved to another place is seen too.

#include <cstdint>
#include <vector>

namespace f_picture {

constexpr std::uint32_t width = 3;
constexpr std::uint32_t height = 5;

// 'R' marks the letter, '.' the background.
inline const char* const shape[height] = {"RRR", "R..", "RR.", "R..", "R.."};

// The pixel of column x in row y, bytes_per_pixel 4 (3 drops the alpha).
inline std::vector<std::uint8_t> pixel(std::uint32_t x, std::uint32_t y,
                                       std::uint32_t bytes_per_pixel = 4) {
  const bool red = shape[y][x] == 'R';
  std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(red ? 0x00 : 0xFF), 0x10,
                                 static_cast<std::uint8_t>(red ? 0xFF : 0x00),
                                 static_cast<std::uint8_t>(0x80 + y * width + x)};
  p.resize(bytes_per_pixel);
  return p;
}

// One row of the letter, unpadded.
inline std::vector<std::uint8_t> row(std::uint32_t y, std::uint32_t bytes_per_pixel = 4) {
  std::vector<std::uint8_t> r;
  for (std::uint32_t x = 0; x < width; ++x) {
    std::vector<std::uint8_t> p = pixel(x, y, bytes_per_pixel);
    r.insert(r.end(), p.begin(), p.end());
  }
  return r;
}

// The rows in the given order of row indices, each padded with zero bytes
// to pad_to bytes (0: no padding).
inline std::vector<std::uint8_t> rows(std::vector<std::uint32_t> order,
                                      std::uint32_t bytes_per_pixel = 4, std::size_t pad_to = 0) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y : order) {
    std::vector<std::uint8_t> r = row(y, bytes_per_pixel);
    if (pad_to > r.size()) r.resize(pad_to, 0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// All rows, top of the letter first.
inline std::vector<std::uint8_t> top_down(std::uint32_t bytes_per_pixel = 4,
                                          std::size_t pad_to = 0) {
  return rows({0, 1, 2, 3, 4}, bytes_per_pixel, pad_to);
}

// All rows, bottom of the letter first.
inline std::vector<std::uint8_t> bottom_up(std::uint32_t bytes_per_pixel = 4,
                                           std::size_t pad_to = 0) {
  return rows({4, 3, 2, 1, 0}, bytes_per_pixel, pad_to);
}

}  // namespace f_picture
