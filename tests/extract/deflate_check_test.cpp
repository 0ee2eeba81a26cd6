#include "extract/deflate_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "deflate_writer.h"
#include "test_noise.h"

namespace {

using lengths = std::vector<std::uint8_t>;

// Code lengths for `size` symbols, all 0 but the ones given.
lengths code(unsigned size, std::initializer_list<std::pair<unsigned, std::uint8_t>> set) {
  lengths result(size, 0);
  for (auto [symbol, length] : set) result[symbol] = length;
  return result;
}

// Writes the codeword of a symbol of the code given by its lengths.
void put(deflate_writer& w, const lengths& code_lengths, unsigned symbol) {
  w.codeword(canonical_codes(code_lengths)[symbol], code_lengths[symbol]);
}

// The walk's strides the tests compare: one chain alone, helpers started
// a byte, a few codewords or a few hundred ahead, and the program's own.
const std::uint64_t strides[] = {0, 8, 64, 1000, deflate_check_stride_bits};

// zlib's own verdict on raw deflate data: true when it inflates them to the
// end of the final block.
bool zlib_accepts(const bytes& data) {
  std::vector<std::uint8_t> out(1 << 20);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

const unsigned a = 'a';
const unsigned b = 'b';

// A dynamic block: 'a', 'b', a length of 3 at distance 1, end of block.
bytes ordinary_dynamic_block() {
  deflate_writer w;
  lengths litlen = code(258, {{a, 2}, {b, 2}, {256, 2}, {257, 2}});
  lengths distance = code(2, {{0, 1}, {1, 1}});
  dynamic_header(w, true, litlen, distance);
  put(w, litlen, a);
  put(w, litlen, b);
  put(w, litlen, 257);
  put(w, distance, 0);
  put(w, litlen, 256);
  return w.finish();
}

// A dynamic block whose literal/length code is 'a' (2 bits), end of block
// (2 bits) and length 3 (1 bit), with the given distance code; it writes
// 'a', length 3 and then distance_bits as the distance codeword.
bytes match_with_distance_code(const lengths& distance, std::uint32_t distance_bit) {
  deflate_writer w;
  lengths litlen = code(258, {{a, 2}, {256, 2}, {257, 1}});
  dynamic_header(w, true, litlen, distance);
  put(w, litlen, a);
  put(w, litlen, 257);
  w.bits(distance_bit, 1);
  put(w, litlen, 256);
  return w.finish();
}

// zlib's verdict on raw deflate data with a 32 KiB dictionary in front, so
// that no distance reaches back past the start (the one check the walk
// leaves to the decoder), and however much they inflate to: *used is then
// the bytes it read up to the end of the final block.
bool zlib_accepts_any_distance(const bytes& data, std::size_t* used) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  const std::vector<std::uint8_t> dictionary(32768, 0);
  inflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  std::vector<std::uint8_t> out(1 << 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
  }
  *used = z.total_in;
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// Text with long repeats and bytes with few: long and short codes,
// subtables, every kind of block.
bytes text_and_noise(int lines) {
  bytes data;
  test_noise noise(12345);
  for (int line = 0; line < lines; ++line) {
    std::string text = "entry " + std::to_string(line * 7919 % 1000) + " of the table\n";
    data.insert(data.end(), text.begin(), text.end());
    const std::uint32_t state = noise.next_state();
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(state >> (i * 3)));
  }
  return data;
}

bytes fixed_block(const std::vector<unsigned>& symbols, int distance_symbol = -1) {
  deflate_writer w;
  w.bits(1, 1);
  w.bits(1, 2);
  for (unsigned symbol : symbols) {
    w.fixed_symbol(symbol);
    if (symbol > 256 && distance_symbol >= 0) w.codeword(static_cast<unsigned>(distance_symbol), 5);
  }
  w.fixed_symbol(256);
  return w.finish();
}

bytes stored_block(bool last, std::uint16_t length, std::uint16_t complement, std::size_t present) {
  deflate_writer w;
  w.bits(last ? 1 : 0, 1);
  w.bits(0, 2);
  bytes data = w.finish();
  for (std::uint16_t v : {length, complement}) {
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  for (std::size_t i = 0; i < present; ++i) data.push_back(static_cast<std::uint8_t>('x' + i % 3));
  return data;
}

struct check_case {
  const char* name;
  bytes data;
  bool accepted;
};

std::vector<check_case> check_cases() {
  std::vector<check_case> cases;
  cases.push_back({"ordinary dynamic block", ordinary_dynamic_block(), true});

  {  // a literal/length code of one 1-bit codeword: '0' is end of block...
    lengths litlen = code(257, {{256, 1}});
    deflate_writer zero;
    dynamic_header(zero, true, litlen, code(1, {}));
    zero.bits(0, 1);
    cases.push_back({"single one-bit code, its codeword", zero.finish(), true});
    // ...and '1' is no codeword at all
    deflate_writer one;
    dynamic_header(one, true, litlen, code(1, {}));
    one.bits(1, 1);
    cases.push_back({"single one-bit code, the unused codeword", one.finish(), false});
  }
  {  // no distance code is fine while no length needs one
    deflate_writer w;
    lengths litlen = code(257, {{a, 1}, {256, 1}});
    dynamic_header(w, true, litlen, code(1, {}));
    put(w, litlen, a);
    put(w, litlen, 256);
    cases.push_back({"empty distance code, literals only", w.finish(), true});
  }
  cases.push_back(
      {"empty distance code, a length uses it", match_with_distance_code(code(1, {}), 0), false});
  cases.push_back({"single one-bit distance code, its codeword",
                   match_with_distance_code(code(1, {{0, 1}}), 0), true});
  cases.push_back({"single one-bit distance code, the unused codeword",
                   match_with_distance_code(code(1, {{0, 1}}), 1), false});
  {  // the unused distance codeword far into a long block
    deflate_writer w;
    lengths litlen = code(258, {{a, 2}, {b, 2}, {256, 2}, {257, 2}});
    dynamic_header(w, true, litlen, code(1, {{0, 1}}));
    for (int i = 0; i < 20000; ++i) put(w, litlen, i % 3 == 0 ? b : a);
    put(w, litlen, 257);
    w.bits(1, 1);
    for (int i = 0; i < 20000; ++i) put(w, litlen, a);
    put(w, litlen, 256);
    cases.push_back({"single one-bit distance code, its unused codeword after 20,000 literals",
                     w.finish(), false});
  }
  {  // more code lengths than zlib reads
    deflate_writer literals;
    dynamic_header(literals, true, code(287, {{a, 1}, {256, 1}}), code(1, {{0, 1}}));
    literals.bits(1, 1);
    cases.push_back({"287 literal/length code lengths", literals.finish(), false});
    deflate_writer distances;
    dynamic_header(distances, true, code(257, {{a, 1}, {256, 1}}), code(31, {{0, 1}}));
    distances.bits(1, 1);
    cases.push_back({"31 distance code lengths", distances.finish(), false});
  }
  // symbols that have fixed codewords but no meaning
  cases.push_back({"fixed block, ordinary", fixed_block({a, 257}, 0), true});
  cases.push_back({"fixed block, length symbol 286", fixed_block({a, 286}, 0), false});
  cases.push_back({"fixed block, length symbol 287", fixed_block({a, 287}, 0), false});
  cases.push_back({"fixed block, distance symbol 30", fixed_block({a, 257}, 30), false});
  cases.push_back({"fixed block, distance symbol 31", fixed_block({a, 257}, 31), false});
  {  // the same far into a block, where a walk that skips ahead must find them
    std::vector<unsigned> literals;
    for (unsigned i = 0; i < 6000; ++i) literals.push_back(i % 7 == 0 ? 144 + i % 100 : a + i % 20);
    std::vector<unsigned> with_286 = literals;
    with_286.push_back(286);
    for (unsigned i = 0; i < 3000; ++i) with_286.push_back(b);
    cases.push_back(
        {"fixed block, symbol 286 after 6,000 literals", fixed_block(with_286, 0), false});
    std::vector<unsigned> with_285 = with_286;
    with_285[6000] = 285;
    cases.push_back(
        {"fixed block, symbol 285 after 6,000 literals", fixed_block(with_285, 0), true});
    cases.push_back(
        {"fixed block, distance 30 after 6,000 literals", fixed_block(with_285, 30), false});
    // a long block whose only end of block is at its very end
    cases.push_back({"fixed block of 9,000 literals", fixed_block(literals), true});
  }
  {  // a code-length code with unused codewords; all else would be sound
    deflate_writer w;
    lengths precode = code(19, {{0, 1}, {1, 2}});
    dynamic_header(w, true, code(257, {{a, 1}, {256, 1}}), code(1, {{0, 1}}), precode);
    w.bits(1, 1);
    cases.push_back({"incomplete code-length code", w.finish(), false});
  }
  {  // literal/length codes zlib refuses to build
    deflate_writer over;
    dynamic_header(over, true, code(257, {{a, 1}, {b, 1}, {256, 1}}), code(1, {{0, 1}}));
    over.bits(0, 3);
    cases.push_back({"over-subscribed literal/length code", over.finish(), false});
    deflate_writer incomplete;
    lengths litlen = code(257, {{a, 2}, {256, 2}});
    dynamic_header(incomplete, true, litlen, code(1, {{0, 1}}));
    put(incomplete, litlen, 256);
    cases.push_back({"incomplete literal/length code", incomplete.finish(), false});
    deflate_writer no_end;
    dynamic_header(no_end, true, code(257, {{a, 1}, {b, 1}}), code(1, {{0, 1}}));
    no_end.bits(0, 8);
    cases.push_back({"no end-of-block code", no_end.finish(), false});
    deflate_writer over_distance;
    dynamic_header(over_distance, true, code(257, {{a, 1}, {256, 1}}),
                   code(3, {{0, 1}, {1, 1}, {2, 1}}));
    over_distance.bits(1, 1);
    cases.push_back({"over-subscribed distance code", over_distance.finish(), false});
  }
  {  // code-length repeats
    lengths litlen = code(257, {{a, 1}, {256, 1}});
    std::vector<code_length_item> first;
    first.push_back({16, 0, 2});  // repeats a length before any was given
    for (std::size_t i = 3; i < litlen.size(); ++i) first.push_back({litlen[i]});
    first.push_back({1});
    deflate_writer w;
    dynamic_header(w, true, 257, 1, every_symbol_precode(), first);
    w.bits(0, 4);
    cases.push_back({"repeat with no previous length", w.finish(), false});

    std::vector<code_length_item> past;
    for (std::uint8_t length : litlen) past.push_back({length});
    past.push_back({16, 0, 2});  // three copies where one distance length is left
    deflate_writer v;
    dynamic_header(v, true, 257, 1, every_symbol_precode(), past);
    v.bits(0, 4);
    cases.push_back({"repeat past the last code length", v.finish(), false});
  }
  {
    deflate_writer w;
    w.bits(1, 1);
    w.bits(3, 2);
    w.bits(0, 13);
    cases.push_back({"block type 3", w.finish(), false});
  }
  cases.push_back({"stored block", stored_block(true, 5, static_cast<std::uint16_t>(~5), 5), true});
  cases.push_back({"stored block, lengths disagree", stored_block(true, 5, 5, 5), false});
  cases.push_back(
      {"stored block, cut", stored_block(true, 5, static_cast<std::uint16_t>(~5), 3), false});
  cases.push_back(
      {"no final block", stored_block(false, 5, static_cast<std::uint16_t>(~5), 5), false});
  {
    bytes cut = ordinary_dynamic_block();
    cut.resize(cut.size() - 1);
    cases.push_back({"dynamic block, cut", cut, false});
  }
  cases.push_back({"no data", {}, false});
  return cases;
}

TEST(DeflateCheck, AcceptsExactlyWhatZlibAccepts) {
  for (const check_case& c : check_cases()) {
    SCOPED_TRACE(c.name);
    // The table's own verdicts are zlib's: a row that misstates zlib fails here.
    ASSERT_EQ(zlib_accepts(c.data), c.accepted);
    std::size_t consumed = 0;
    EXPECT_EQ(deflate_passes_zlib_checks(c.data.data(), c.data.size(), &consumed), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(consumed, c.data.size());
    }
    for (std::uint64_t stride : strides) {
      SCOPED_TRACE("stride " + std::to_string(stride));
      std::size_t at_stride = 0;
      EXPECT_EQ(deflate_passes_zlib_checks(c.data.data(), c.data.size(), &at_stride, stride),
                c.accepted);
      if (c.accepted) {
        EXPECT_EQ(at_stride, c.data.size());
      }
    }
  }
}

TEST(DeflateCheck, AcceptsWhatZlibWritesAndFindsItsEnd) {
  const bytes data = text_and_noise(20000);
  struct setting {
    int level;
    int strategy;
  };
  for (setting s : {setting{0, Z_DEFAULT_STRATEGY}, setting{1, Z_DEFAULT_STRATEGY},
                    setting{6, Z_DEFAULT_STRATEGY}, setting{9, Z_DEFAULT_STRATEGY},
                    setting{6, Z_FIXED}, setting{6, Z_HUFFMAN_ONLY}, setting{6, Z_RLE}}) {
    SCOPED_TRACE("level " + std::to_string(s.level) + ", strategy " + std::to_string(s.strategy));
    bytes stream = deflate_bytes(data, -15, s.level, s.strategy);
    std::size_t end = stream.size();
    append(stream, to_bytes("bytes after the stream"));
    std::size_t consumed = 0;
    ASSERT_TRUE(deflate_passes_zlib_checks(stream.data(), stream.size(), &consumed));
    EXPECT_EQ(consumed, end);
    for (std::uint64_t stride : strides) {
      std::size_t at_stride = 0;
      EXPECT_TRUE(deflate_passes_zlib_checks(stream.data(), stream.size(), &at_stride, stride))
          << "stride " << stride;
      EXPECT_EQ(at_stride, end) << "stride " << stride;
    }
  }
}

// Damaged streams: every stride gives zlib's verdict and, when it accepts,
// ends where zlib stops reading. A bit flipped may turn any codeword into
// another, a block header into nonsense, or the end of a block into a
// literal; a cut may fall anywhere.
TEST(DeflateCheck, EveryStrideGivesZlibsVerdictOnDamagedStreams) {
  const bytes data = text_and_noise(6000);
  int accepted = 0;
  int refused = 0;
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const bytes stream = deflate_bytes(data, -15, 6, strategy);
    test_noise noise(static_cast<std::uint32_t>(strategy) + 7);
    for (int trial = 0; trial < 150; ++trial) {
      bytes damaged = stream;
      const std::size_t at = noise.next_state() % damaged.size();
      if (trial % 5 == 4) {
        damaged.resize(at);
      } else {
        damaged[at] ^= static_cast<std::uint8_t>(1u << (noise.next() % 8));
      }
      SCOPED_TRACE("strategy " + std::to_string(strategy) + ", trial " + std::to_string(trial) +
                   ", byte " + std::to_string(at));
      std::size_t zlib_used = 0;
      const bool zlib = zlib_accepts_any_distance(damaged, &zlib_used);
      (zlib ? accepted : refused) += 1;
      for (std::uint64_t stride : strides) {
        std::size_t consumed = 0;
        ASSERT_EQ(deflate_passes_zlib_checks(damaged.data(), damaged.size(), &consumed, stride),
                  zlib)
            << "stride " << stride;
        if (zlib) {
          ASSERT_EQ(consumed, zlib_used) << "stride " << stride;
        }
      }
    }
  }
  // Both verdicts must have come up for the comparison to mean anything.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
