#pragma once
// Writes raw deflate data bit by bit, for streams that no compressor makes:
// symbols a decoder must refuse, codes with unused codewords, bad repeats.

#include <cstdint>
#include <vector>

#include "archive_builder.h"

struct deflate_writer {
  bytes out;
  std::uint64_t pending = 0;
  unsigned pending_bits = 0;

  // count bits of value, lowest first (header fields, extra bits).
  void bits(std::uint32_t value, unsigned count);
  // A Huffman codeword of the given length, its first bit first.
  void codeword(std::uint32_t code, unsigned length);
  // The symbol's codeword in the fixed code.
  void fixed_symbol(unsigned symbol);
  // Pads the last byte with zero bits, as a stored block's header wants.
  void align_to_byte();
  // The data so far, the last byte padded with zero bits.
  bytes finish();
};

// The canonical codewords of a code given by its lengths (0: no codeword).
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths);

// One code-length symbol (0-18) of a dynamic header, with its extra bits.
struct code_length_item {
  unsigned symbol;
  std::uint32_t extra = 0;
  unsigned extra_bits = 0;
};

// A dynamic block header: HLIT, HDIST, HCLEN 19, the 19 code-length code
// lengths (precode, indexed by symbol) and the items written with them.
void dynamic_header(deflate_writer& w, bool last, unsigned literal_count, unsigned distance_count,
                    const std::vector<std::uint8_t>& precode,
                    const std::vector<code_length_item>& items);

// A code-length code in which every symbol 0-18 has a codeword.
std::vector<std::uint8_t> every_symbol_precode();

// A dynamic block header for these literal/length and distance code
// lengths, each written as its own symbol with the given code-length code.
void dynamic_header(deflate_writer& w, bool last, const std::vector<std::uint8_t>& litlen,
                    const std::vector<std::uint8_t>& distance,
                    const std::vector<std::uint8_t>& precode = every_symbol_precode());

// Raw deflate data wrapped as a zlib stream whose Adler-32 is that of data.
bytes zlib_wrapped(const bytes& deflate_data, const bytes& data);

// A zlib stream that libdeflate reads to its end and zlib does not: the
// stored bytes `before` (in stored blocks), then a block with 'a' and a
// match whose distance comes from a code without codewords. libdeflate
// reads "aaaa" there, and the Adler-32 is that of its reading; zlib gives
// `before` and "a", then refuses the distance.
bytes zlib_stream_zlib_refuses(const bytes& before);
