// The PS3 unswizzle with fuzzed dimensions. The input gives width and
// height (little-endian 32-bit each); sizes whose picture would exceed
// 256 KiB are passed over. Pixel k of the source holds the number k + 1, so
// that where every pixel went can be checked:
// - every picture pixel holds 0 (no leaf reached it) or a source number,
//   and no source pixel lands twice;
// - the picture and the count of diagnostic lines are those of the plain
//   two-step walk (tests/support/reference_unswizzle.h: unswizzle in place,
//   then flip the rows);
// - when the shorter side s is a power of two and the longer a multiple of
//   it, picture row y, column x holds source pixel S(x, y).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"
#include "names/byte_order.h"
#include "reference_unswizzle.h"
#include "swizzle_index.h"
#include "texture/unswizzle.h"

namespace {

constexpr std::uint64_t max_picture = 256 << 10;

bool power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::copy_report_channel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return -1;
  const std::uint32_t width = load_le32(data);
  const std::uint32_t height = load_le32(data + 4);
  // width x height fits in 64 bits; times 4 it may not.
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > max_picture / 4) return -1;
  // Exactly one side 0 is no picture at all: the walk places nothing.
  const bool no_picture = (width == 0) != (height == 0);

  std::vector<std::uint8_t> source(count * 4);
  for (std::uint32_t k = 0; k < count; ++k) store_le32(source.data() + std::size_t{k} * 4, k + 1);
  std::vector<std::uint8_t> picture(count * 4, 0);
  const std::uint32_t lines = unswizzle_ps3(source.data(), picture.data(), width, height);
  if (no_picture) {
    if (lines != 0) fuzz_sandbox::broken("a picture with one side 0 gave diagnostic lines");
    return 0;
  }

  std::vector<bool> seen(count, false);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t v = load_le32(picture.data() + i * 4);
    if (v == 0) continue;
    if (v > count) fuzz_sandbox::broken("pixel " + std::to_string(i) + " holds no source pixel");
    if (seen[v - 1])
      fuzz_sandbox::broken("source pixel " + std::to_string(v - 1) + " placed twice");
    seen[v - 1] = true;
  }

  std::uint32_t reference_lines = 0;
  const std::vector<std::uint8_t> expected =
      reference::upright_picture(source, width, height, &reference_lines);
  if (expected != picture) fuzz_sandbox::broken("the picture differs from the two-step walk's");
  if (reference_lines != lines) {
    fuzz_sandbox::broken("diagnostic lines: " + std::to_string(lines) + ", the two-step walk " +
                         std::to_string(reference_lines));
  }

  const std::uint32_t s = width < height ? width : height;
  const std::uint32_t longer = width < height ? height : width;
  if (s >= 2 && power_of_two(s) && longer % s == 0) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint64_t from = swizzled_index(width, height, x, y);
        std::uint32_t v = load_le32(picture.data() + (std::uint64_t{y} * width + x) * 4);
        if (v != from + 1) {
          fuzz_sandbox::broken("row " + std::to_string(y) + " column " + std::to_string(x) +
                               " holds the wrong pixel");
        }
      }
    }
  }
  return 0;
}
