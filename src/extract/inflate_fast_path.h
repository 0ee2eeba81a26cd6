#pragma once
// The fast inflater in front of zlib. It only ever reports success: a stream
// it cannot inflate completely into the block, or one that zlib would read
// otherwise, is left to zlib, which then gives the result (and its warning)
// exactly as it would alone.

#include <cstdint>

// True when the stream in input was inflated completely into the first
// output_room bytes of output (at most max_inflated_size) and zlib's
// one-call inflate into max_inflated_size bytes would give the same bytes
// and the outcome complete; *output_length is then its length. False:
// nothing is promised about output, and zlib must be asked.
bool inflate_complete_stream_fast(const std::uint8_t* input, std::uint32_t input_length,
                                  std::uint8_t* output, std::uint32_t output_room,
                                  std::uint32_t* output_length);
