#pragma once
// A strict reading of raw deflate data that produces no output.
//
// libdeflate decodes a few constructs that zlib refuses (literal/length
// symbols 286 and 287, distance symbols 30 and 31, more than 286 or 30 code
// lengths, Huffman codes that leave codewords unused). Before its result is
// trusted, the same data are walked here with zlib's rules, so that an
// entry comes out exactly as zlib alone would give it.

#include <cstddef>
#include <cstdint>

// True when data begin with a complete deflate stream (up to and including
// the end of its final block) in which every block header, Huffman code and
// symbol is one that zlib's inflate accepts; *consumed is then the number of
// bytes the stream occupies, its last byte counted even when only partly
// used. False when zlib would refuse something, or the data end first.
// Distances are not checked against the bytes produced so far: that check
// is the decoder's, and zlib and libdeflate make it alike.
bool deflate_passes_zlib_checks(const std::uint8_t* data, std::size_t length,
                                std::size_t* consumed);

// How far ahead of the walk a second chain of lookups starts (in bits of
// deflate data), so that the two overlap; the walk's answer never depends
// on it.
constexpr std::uint64_t deflate_check_stride_bits = 16384;

// The same walk with a stride of its own: 0 walks with one chain alone.
// The tests and the fuzz target compare strides.
bool deflate_passes_zlib_checks(const std::uint8_t* data, std::size_t length, std::size_t* consumed,
                                std::uint64_t helper_stride_bits);
