#pragma once
// How the unpack of the original fared with a compressed entry, judged
// without holding it: its stored bytes inflated a piece at a time, as
// zlib inflates them in one call into dunmarrow's 20 MiB block
// (extract/inflate.h), the output counted and dropped.

#include <cstdint>

#include "archive/zlib_inflate.h"

// The outcome dunmarrow's unpack has for the length stored bytes at offset
// in the file open on fd; false (errno set) when they cannot be read.
bool judge_original_stream(int fd, std::uint64_t offset, std::uint64_t length,
                           inflate_outcome* outcome);
