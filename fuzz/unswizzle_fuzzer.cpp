// The PS3 unswizzle with fuzzed dimensions. The input gives width and
// height (little-endian 32-bit each) and a byte that sets the block's size
// against width x height x 4: exact, short by up to 127 bytes, or long by up
// to 127. Dimensions whose block would exceed 256 KiB get a block of at most
// 4 KiB, which the routine must refuse. Pixel k holds the number k + 1, so
// that where every pixel went can be checked:
// - a refused call (block too small, or exactly one side 0) changes nothing;
// - otherwise every pixel holds 0 (no leaf reached it) or a source number,
//   no source pixel lands twice, and bytes past width x height pixels are 0;
// - when the shorter side s is a power of two and the longer a multiple of
//   it, buffer row r, column x holds source pixel S(x, height - 1 - r);
// - unswizzle_ps3_upright, which the ARGB8 path uses, gives the same
//   pixels with the rows the other way up.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"
#include "swizzle_index.h"
#include "texture/unswizzle.h"
#include "util/byte_order.h"

namespace {

constexpr std::uint64_t max_block = 256 << 10;
constexpr std::uint32_t refused_block_limit = 4096;

bool power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::keep_report_channel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return -1;
  const std::uint32_t width = load_le32(data);
  const std::uint32_t height = load_le32(data + 4);
  const auto slack = static_cast<std::int8_t>(data[8]);
  // width x height fits in 64 bits; times 4 it may not.
  const std::uint64_t count = std::uint64_t{width} * height;

  std::uint64_t block = 0;
  if (count <= max_block / 4) {
    std::int64_t sized = static_cast<std::int64_t>(count * 4) + slack;
    block = sized < 0 ? 0 : static_cast<std::uint64_t>(sized);
  } else {
    block = (static_cast<std::uint8_t>(slack) * 16u) % refused_block_limit;
  }
  const auto byte_size = static_cast<std::uint32_t>(block);

  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[byte_size == 0 ? 1 : byte_size]);
  std::memset(pixels.get(), 0xEE, byte_size);
  for (std::uint32_t k = 0; std::uint64_t{k} * 4 + 4 <= byte_size; ++k) {
    store_le32(pixels.get() + std::size_t{k} * 4, k + 1);
  }
  std::vector<std::uint8_t> before(pixels.get(), pixels.get() + byte_size);

  unswizzle_ps3(pixels.get(), byte_size, width, height);

  const bool refused = count > block / 4 || (width == 0) != (height == 0);
  if (refused) {
    if (byte_size > 0 && std::memcmp(before.data(), pixels.get(), byte_size) != 0) {
      fuzz_sandbox::broken("a refused call changed the pixels");
    }
    return 0;
  }
  std::vector<bool> seen(count, false);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t v = load_le32(pixels.get() + i * 4);
    if (v == 0) continue;
    if (v > count) fuzz_sandbox::broken("pixel " + std::to_string(i) + " holds no source pixel");
    if (seen[v - 1])
      fuzz_sandbox::broken("source pixel " + std::to_string(v - 1) + " placed twice");
    seen[v - 1] = true;
  }
  for (std::uint64_t i = count * 4; i < byte_size; ++i) {
    if (pixels[i] != 0) fuzz_sandbox::broken("a byte past the pixels is not 0");
  }

  const std::size_t row_bytes = std::size_t{width} * 4;
  std::vector<std::uint8_t> upright(count * 4, 0);
  unswizzle_ps3_upright(before.data(), upright.data(), width, height);
  for (std::uint32_t r = 0; r < height; ++r) {
    if (std::memcmp(upright.data() + std::size_t{height - 1 - r} * row_bytes,
                    pixels.get() + std::size_t{r} * row_bytes, row_bytes) != 0) {
      fuzz_sandbox::broken("the upright unswizzle differs in buffer row " + std::to_string(r));
    }
  }

  const std::uint32_t s = width < height ? width : height;
  const std::uint32_t longer = width < height ? height : width;
  if (s >= 2 && power_of_two(s) && longer % s == 0) {
    for (std::uint32_t r = 0; r < height; ++r) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint64_t source = swizzled_index(width, height, x, height - 1 - r);
        std::uint32_t v = load_le32(pixels.get() + (std::uint64_t{r} * width + x) * 4);
        if (v != source + 1) {
          fuzz_sandbox::broken("row " + std::to_string(r) + " column " + std::to_string(x) +
                               " holds the wrong pixel");
        }
      }
    }
  }
  return 0;
}
