#pragma once
// Inflating a compressed entry in one call into a fixed block.

#include <cstdint>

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
