#pragma once
// Deterministic noise for fixtures: the linear-congruential generator with
// multiplier 1103515245 and increment 12345, the same on every machine, so
// a fixture is the same bytes wherever it is made.

#include <cstddef>
#include <cstdint>
#include <vector>

struct test_noise {
  std::uint32_t state;

  explicit test_noise(std::uint32_t seed) : state(seed) {}

  // Advances the generator and gives its whole new state.
  std::uint32_t next_state() {
    state = state * 1103515245u + 12345u;
    return state;
  }

  // Advances the generator and gives bits 16..31 of its new state, the
  // better-mixed half.
  std::uint32_t next() { return next_state() >> 16; }
};

// size bytes with no repeats worth speaking of, so that a shifted or
// misplaced run cannot pass for the right one: byte i is the low byte of
// the (i + 1)-th next() of a generator seeded with seed.
inline std::vector<std::uint8_t> noise_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out(size);
  test_noise noise(seed);
  for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(noise.next());
  return out;
}
