/*
 * Computes the size of a DXT level and unpacks its blocks into one RGBA buffer through libsquish.
 * Both functions round the sides up to whole 4x4 blocks in the same way, so the first gives the
 * byte count that the second reads.
 */
#include "picture/dxt_decode.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

std::uint64_t dxt_level_size(dxt_format format, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t block_bytes = format == dxt_format::dxt1 ? 8 : 16;
  // Widening to 64 bits before adding 3 keeps a side near the 32-bit limit from wrapping to 0. A 5
  // x 4 DXT1 level is 2 * 1 blocks of 8 bytes, 16 in all.
  return ((std::uint64_t{width} + 3) / 4) * ((std::uint64_t{height} + 3) / 4) * block_bytes;
}

std::vector<std::uint8_t> decode_dxt(dxt_format format, std::uint32_t width, std::uint32_t height,
                                     const std::uint8_t* blocks) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  const int flags = format == dxt_format::dxt1   ? squish::kDxt1
                    : format == dxt_format::dxt3 ? squish::kDxt3
                                                 : squish::kDxt5;
  const std::size_t block_bytes = format == dxt_format::dxt1 ? 8 : 16;
  // Block by block rather than through DecompressImage, whose int offsets
  // overflow on a picture of 2 GiB; partial blocks at the right and bottom
  // edges give only the pixels the picture has.
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::uint64_t across = (std::uint64_t{width} + 3) / 4;
  const std::uint64_t down = (std::uint64_t{height} + 3) / 4;
  std::uint8_t block_pixels[16 * 4];
  for (std::uint64_t by = 0; by < down; ++by) {
    const std::uint64_t y = by * 4;
    // by < down keeps y below height, so the subtraction cannot wrap. With height 6 the second
    // block row has y = 4 and gives 2 rows.
    const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(4, height - y));
    // blocks runs on across block rows without a reset, since they are packed with no padding
    // between them.
    for (std::uint64_t bx = 0; bx < across; ++bx, blocks += block_bytes) {
      squish::Decompress(block_pixels, blocks, flags);
      const std::uint64_t x = bx * 4;
      const std::size_t columns = static_cast<std::size_t>(std::min<std::uint64_t>(4, width - x));
      for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(rgba.data() + static_cast<std::size_t>(y + r) * row_bytes +
                        static_cast<std::size_t>(x) * 4,
                    block_pixels + r * 16, columns * 4);
    }
  }
  return rgba;
}
