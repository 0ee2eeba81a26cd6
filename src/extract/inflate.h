#pragma once
// Inflating a compressed entry in one call into a fixed block.

#include <cstdint>
#include <functional>

#include "extract/entry_buffer.h"

// The most data one compressed entry can yield (20 MiB).
constexpr std::uint32_t max_inflated_size = 0x1400000;

enum class inflate_outcome {
  complete,      // the whole stream was inflated
  damaged,       // damaged, incomplete, bad checksum, no header, or empty input
  cut_at_limit,  // the stream yields more than max_inflated_size bytes
};

// Replaces the buffer by the inflation of its bytes (a zlib or a gzip stream,
// told apart by its header) in a block of max_inflated_size bytes; length
// becomes the number of bytes inflated. Whatever the outcome, the buffer
// holds what was inflated before inflating stopped; bytes after the end of
// the stream are ignored. Should inflating not even start, the buffer is
// left as it was and the outcome is damaged. The result is always exactly
// what inflate_with_zlib gives; a faster inflater is used only where it
// yields the same.
inflate_outcome inflate_buffer(entry_buffer& buffer);

// The bytes an inflation of these stored bytes is first given room for: a
// gzip member's length from its trailer (ISIZE, the input's last four
// bytes) when it is at most max_inflated_size, else max_inflated_size.
// Only a request: a trailer that lies, or bytes after the member, cost a
// second step (below), never a different result.
std::uint32_t inflation_request(const std::uint8_t* input, std::uint32_t length);

// inflate_buffer into output (a block of max_inflated_size bytes, such as
// take_inflation_block gives), of which only `room` bytes are filled
// unless more_room() is called first: the fast inflater writes at most
// `room` bytes, and before zlib fills the block more_room() is called
// (it may throw, and then nothing more is inflated). The outcome, length
// and bytes are always inflate_buffer's; output is put in the buffer, or
// dropped when inflating does not start.
inflate_outcome inflate_buffer(entry_buffer& buffer, block_ptr output, std::uint32_t room,
                               const std::function<void()>& more_room);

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
