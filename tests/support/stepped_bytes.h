#pragma once
// Bytes for fixtures that change from each to the next, so that a byte
// lost, repeated or moved shows in a comparison: byte i is
// i * step + i / period + start, modulo 256 (no i / period when period is
// 0). A period that does not divide 256 shifts the pattern from one round
// to the next, so that two rounds never match either.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> stepped_bytes(std::size_t size, std::size_t step,
                                               std::size_t period = 0, std::size_t start = 0) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<std::uint8_t>(i * step + (period == 0 ? 0 : i / period) + start);
  }
  return out;
}
