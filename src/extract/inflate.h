#pragma once
// Inflating a compressed entry in one call into a fixed block.

#include <cstdint>
#include <functional>

#include "archive/zlib_inflate.h"
#include "extract/entry_buffer.h"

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
