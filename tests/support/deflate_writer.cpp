/*
 * Builds deflate streams by hand, down to single bits. Header fields and codewords all pass
 * through bits(), which gathers them in pending and moves full bytes to out; canonical_codes turns
 * code lengths into the codewords that dynamic_header writes. Stored blocks bypass bits() and
 * append to out directly, so they must align first.
 */
#include "deflate_writer.h"

#include <zlib.h>

#include <algorithm>

void deflate_writer::bits(std::uint32_t value, unsigned count) {
  // Fewer than 8 bits stay pending between calls, so a count of up to 32 fits. After bits(1, 1),
  // bits(2, 2) adds 2 << 1 and leaves binary 101.
  pending |= static_cast<std::uint64_t>(value & ((1ull << count) - 1)) << pending_bits;
  pending_bits += count;
  while (pending_bits >= 8) {
    out.push_back(static_cast<std::uint8_t>(pending));
    pending >>= 8;
    pending_bits -= 8;
  }
}

void deflate_writer::codeword(std::uint32_t code, unsigned length) {
  // Huffman codewords go highest bit first, unlike other fields, so each bit is sent alone: code 2
  // of length 2 sends 1, then 0.
  for (unsigned i = length; i-- > 0;) bits((code >> i) & 1, 1);
}

void deflate_writer::fixed_symbol(unsigned symbol) {
  if (symbol < 144) {
    codeword(0x30 + symbol, 8);
  } else if (symbol < 256) {
    codeword(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    codeword(symbol - 256, 7);
  } else {
    codeword(0xC0 + symbol - 280, 8);
  }
}

void deflate_writer::align_to_byte() {
  if (pending_bits > 0) out.push_back(static_cast<std::uint8_t>(pending));
  pending = 0;
  pending_bits = 0;
}

bytes deflate_writer::finish() {
  // Pads a copy, so the writer keeps its pending bits and can go on.
  bytes result = out;
  if (pending_bits > 0) result.push_back(static_cast<std::uint8_t>(pending));
  return result;
}

std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
  unsigned per_length[16] = {};
  for (std::uint8_t length : lengths) ++per_length[length];
  // Symbols without a codeword must not shift the first code. Lengths index 16-element arrays, so
  // 15 is the highest allowed.
  per_length[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits < 16; ++bits) {
    // Lengths 2, 2 and 1 give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the codes are 2, 3
    // and 0.
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

void dynamic_header(deflate_writer& w, bool last, unsigned literal_count, unsigned distance_count,
                    const std::vector<std::uint8_t>& precode,
                    const std::vector<code_length_item>& items) {
  static const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  w.bits(last ? 1 : 0, 1);
  w.bits(2, 2);
  // Counts are stored less their minimum, so callers need at least 257 literal/length codes and 1
  // distance code.
  w.bits(literal_count - 257, 5);
  w.bits(distance_count - 1, 5);
  w.bits(19 - 4, 4);
  for (unsigned symbol : order) w.bits(precode[symbol], 3);
  std::vector<std::uint32_t> codes = canonical_codes(precode);
  for (const code_length_item& item : items) {
    w.codeword(codes[item.symbol], precode[item.symbol]);
    w.bits(item.extra, item.extra_bits);
  }
}

std::vector<std::uint8_t> every_symbol_precode() {
  // 13 codewords of 4 bits and 6 of 5 bits fill the code exactly.
  std::vector<std::uint8_t> precode(19, 4);
  for (unsigned s = 13; s < 19; ++s) precode[s] = 5;
  return precode;
}

void dynamic_header(deflate_writer& w, bool last, const std::vector<std::uint8_t>& litlen,
                    const std::vector<std::uint8_t>& distance,
                    const std::vector<std::uint8_t>& precode) {
  std::vector<code_length_item> items;
  for (std::uint8_t length : litlen) items.push_back({length});
  for (std::uint8_t length : distance) items.push_back({length});
  dynamic_header(w, last, static_cast<unsigned>(litlen.size()),
                 static_cast<unsigned>(distance.size()), precode, items);
}

bytes zlib_wrapped(const bytes& deflate_data, const bytes& data) {
  bytes stream = {0x78, 0x01};
  append(stream, deflate_data);
  // The checksum covers data as passed, whatever deflate_data really inflates to; it is stored
  // highest byte first.
  auto adler = static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

bytes zlib_stream_zlib_refuses(const bytes& before) {
  deflate_writer w;
  // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 and 34465.
  for (std::size_t at = 0; at < before.size(); at += 0xFFFF) {
    std::size_t n = std::min<std::size_t>(0xFFFF, before.size() - at);
    w.bits(0, 3);  // not the last block; stored
    w.align_to_byte();
    for (std::uint32_t v :
         {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(~n & 0xFFFF)}) {
      w.out.push_back(static_cast<std::uint8_t>(v));
      w.out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    w.out.insert(w.out.end(), before.begin() + static_cast<std::ptrdiff_t>(at),
                 before.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  std::vector<std::uint8_t> litlen(258, 0);
  litlen['a'] = 2;
  litlen[256] = 2;
  litlen[257] = 1;
  // The only distance length is 0, so no distance codeword exists for the match below to use.
  dynamic_header(w, true, litlen, {0});
  w.codeword(0x2, 2);  // 'a'
  w.codeword(0x0, 1);  // length 3
  w.bits(0, 1);        // the distance libdeflate reads as 1
  w.codeword(0x3, 2);  // end of block
  bytes libdeflate_reading = before;
  append(libdeflate_reading, to_bytes("aaaa"));
  return zlib_wrapped(w.finish(), libdeflate_reading);
}
