#pragma once
// The reference inflation of a compressed entry's stored bytes, the one
// every program judges an entry by.

#include <cstdint>

#include "archive/archive_format.h"

enum class inflate_outcome {
  complete,      // the whole stream was inflated
  damaged,       // damaged, incomplete, bad checksum, no header, or empty input
  cut_at_limit,  // the stream yields more than max_inflated_size bytes
};

struct inflate_result {
  bool started = false;  // false: zlib could not even be initialised
  inflate_outcome outcome = inflate_outcome::damaged;
  std::uint32_t length = 0;  // bytes of output that are data
};

// The reference inflation: one call of zlib's inflate with Z_FINISH into
// output (max_inflated_size bytes), the wrapper (zlib or gzip) recognised by
// zlib itself. Only the first `length` bytes of output are defined.
inflate_result inflate_with_zlib(const std::uint8_t* input, std::uint32_t input_length,
                                 std::uint8_t* output);
