// The one-pass unswizzle the program runs against the plain two-step form
// (unswizzle in place through a scratch block, then flip the rows), on
// swizzled ARGB8 pictures of the benchmark archive's sides: the figure that
// decides whether the one-pass walk pays for being a walk of its own.
//   unswizzle_walks [ROUNDS]      default 15
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reference_unswizzle.h"
#include "texture/unswizzle.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  std::printf("%-11s %14s %14s %8s\n", "side", "one pass (ms)", "two steps (ms)", "ratio");
  for (std::uint32_t side : {128u, 512u, 1024u, 2048u}) {
    std::vector<std::uint8_t> source(std::size_t{side} * side * 4);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131);
    std::vector<double> one, two;
    for (int r = 0; r < rounds; ++r) {
      // What the program does: a zero-filled picture, placed in one pass.
      auto start = std::chrono::steady_clock::now();
      std::vector<std::uint8_t> picture(source.size(), 0);
      unswizzle_ps3(source.data(), picture.data(), side, side);
      one.push_back(seconds_since(start));
      // The two steps: a copy of the pixels unswizzled in place, then the flip.
      start = std::chrono::steady_clock::now();
      std::uint32_t lines = 0;
      std::vector<std::uint8_t> flipped = reference::upright_picture(source, side, side, &lines);
      two.push_back(seconds_since(start));
      if (flipped != picture) {
        std::fprintf(stderr, "the two walks differ at %u x %u\n", side, side);
        return 1;
      }
    }
    std::printf("%4u x %-4u %14.2f %14.2f %8.2f\n", side, side, median(one) * 1e3,
                median(two) * 1e3, median(two) / median(one));
  }
  return 0;
}
