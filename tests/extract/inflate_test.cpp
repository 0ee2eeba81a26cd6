#include "extract/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "deflate_writer.h"
#include "names/byte_order.h"

namespace {

// Text-like data that still changes from line to line, so a wrong byte or a
// wrong length cannot hide in a repeat.
bytes sample_data(std::size_t size) {
  bytes data;
  data.reserve(size);
  std::uint32_t line = 0;
  while (data.size() < size) {
    std::string text = "line " + std::to_string(line++) + ": the quick brown fox\n";
    for (char c : text) {
      if (data.size() == size) break;
      data.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return data;
}

bytes prefix(const bytes& data, std::size_t n) { return bytes(data.begin(), data.begin() + n); }

// The gzip member's length field (ISIZE, its last four bytes) set to n; a
// stream too short to hold the field is left as it is (which also keeps
// GCC's -O3 from warning of a store before the vector).
bytes with_gzip_length(bytes stream, std::uint32_t n) {
  if (stream.size() < 4) return stream;
  store_le32(stream.data() + stream.size() - 4, n);
  return stream;
}

bytes with_byte_flipped(bytes stream, std::size_t from_end) {
  stream[stream.size() - from_end] ^= 0x01;
  return stream;
}

// A zlib stream whose header asks for a preset dictionary.
bytes with_preset_dictionary(const bytes& data) {
  const std::uint8_t dictionary[] = "the quick brown fox";
  z_stream stream{};
  deflateInit(&stream, 6);
  deflateSetDictionary(&stream, dictionary, sizeof dictionary - 1);
  bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A gzip member with a header checksum (FHCRC); `correct` picks whether it
// matches the header.
bytes gzip_with_header_crc(const bytes& data, bool correct) {
  bytes out = compress_bytes(data, packing::gzip);
  out[3] |= 0x02;
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data(), 10));
  if (!correct) crc ^= 1;
  const std::uint8_t field[2] = {static_cast<std::uint8_t>(crc),
                                 static_cast<std::uint8_t>(crc >> 8)};
  out.insert(out.begin() + 10, field, field + 2);
  return out;
}

// Streams libdeflate reads to the end and zlib refuses midway, each with
// the Adler-32 of libdeflate's reading, so that only the deflate data tell
// the two apart.
bytes unused_codeword_as_end_of_block() {
  // The only literal/length codeword is '0', end of block; the data use '1'.
  std::vector<std::uint8_t> litlen(257, 0);
  litlen[256] = 1;
  deflate_writer w;
  dynamic_header(w, true, litlen, {0});
  w.bits(1, 1);
  return zlib_wrapped(w.finish(), {});
}

bytes too_many_code_lengths() {
  std::vector<std::uint8_t> litlen(287, 0);  // zlib reads at most 286
  litlen['a'] = 1;
  litlen[256] = 1;
  deflate_writer w;
  dynamic_header(w, true, litlen, {1});
  w.codeword(0x0, 1);  // 'a'
  w.codeword(0x1, 1);  // end of block
  return zlib_wrapped(w.finish(), to_bytes("a"));
}

struct inflate_case {
  const char* name;
  bytes stream;
  inflate_outcome outcome;
  bytes expected;  // the data inflate must yield, or a longer text it yields part of
  // True when the stream yields a non-empty proper prefix of expected, how
  // much of it being zlib's choice; false when it yields all of expected.
  bool yields_a_prefix = false;
};

std::vector<inflate_case> inflate_cases() {
  bytes text = sample_data(100000);
  bytes limit = sample_data(max_inflated_size);
  bytes over = sample_data(max_inflated_size + 1);
  bytes zlib_text = compress_bytes(text, packing::zlib);
  bytes gzip_text = compress_bytes(text, packing::gzip);
  bytes zlib_limit = compress_bytes(limit, packing::zlib, 1);

  bytes trailing = zlib_text;
  append(trailing, to_bytes("not part of the stream"));
  bytes two_members = gzip_text;
  append(two_members, compress_bytes(to_bytes("second member"), packing::gzip));
  bytes big_window = zlib_text;  // CINFO 8: a 64 KiB window, which zlib refuses
  big_window[0] = 0x88;
  big_window[1] =
      static_cast<std::uint8_t>(big_window[1] + 31 - ((0x88 * 256 + big_window[1]) % 31));
  bytes bad_header_check = zlib_text;
  bad_header_check[1] ^= 0x01;
  bytes gzip_reserved_flag = gzip_text;
  gzip_reserved_flag[3] |= 0x20;
  bytes raw_deflate(zlib_text.begin() + 2, zlib_text.end() - 4);
  bytes zlib_cut = prefix(zlib_text, zlib_text.size() / 2);
  // The truncated stream yields some prefix of the text; zlib decides how much.
  bytes zlib_cut_yield = text;
  // Bytes after a gzip member whose last four read as a length of 1.
  bytes gzip_then_small_length = gzip_text;
  append(gzip_then_small_length, bytes{0, 0, 0, 0, 1, 0, 0, 0});
  bytes refused_far_in_yield = prefix(text, 100000);
  append(refused_far_in_yield, to_bytes("a"));

  std::vector<inflate_case> cases = {
      // the two wrappers, told apart by the first two bytes
      {"zlib", zlib_text, inflate_outcome::complete, text},
      {"gzip", gzip_text, inflate_outcome::complete, text},
      // stored blocks (level 0) are copied, not decoded
      {"zlib_stored", compress_bytes(text, packing::zlib, 0), inflate_outcome::complete, text},
      // exactly the block is complete; a byte more is cut to the block
      {"exactly_limit", zlib_limit, inflate_outcome::complete, limit},
      {"limit_plus_one", compress_bytes(over, packing::gzip, 1), inflate_outcome::cut_at_limit,
       prefix(over, max_inflated_size)},
      // a bad checksum behind a full block is damage, not length
      {"exactly_limit_bad_checksum", with_byte_flipped(zlib_limit, 1), inflate_outcome::damaged,
       limit},
      // bytes after the stream, or a second gzip member, are ignored
      {"trailing_garbage", trailing, inflate_outcome::complete, text},
      {"second_gzip_member", two_members, inflate_outcome::complete, text},
      // checksum faults keep every inflated byte
      {"zlib_bad_adler", with_byte_flipped(zlib_text, 1), inflate_outcome::damaged, text},
      {"gzip_bad_crc", with_byte_flipped(gzip_text, 8), inflate_outcome::damaged, text},
      {"gzip_bad_length", with_byte_flipped(gzip_text, 4), inflate_outcome::damaged, text},
      // a length field that lies is only the first request of room: too
      // small, zero, or beyond the block, the data and the fault stand
      {"gzip_length_says_less", with_gzip_length(gzip_text, 1000), inflate_outcome::damaged, text},
      {"gzip_length_says_zero", with_gzip_length(gzip_text, 0), inflate_outcome::damaged, text},
      {"gzip_length_says_more", with_gzip_length(gzip_text, 200000), inflate_outcome::damaged,
       text},
      {"gzip_length_says_over_limit", with_gzip_length(gzip_text, 0xFFFFFFFF),
       inflate_outcome::damaged, text},
      // bytes after the member stand where its length is looked for
      {"gzip_then_bytes_saying_one", gzip_then_small_length, inflate_outcome::complete, text},
      // a header checksum: zlib checks it, the fast path must not skip it
      {"gzip_header_crc_good", gzip_with_header_crc(text, true), inflate_outcome::complete, text},
      {"gzip_header_crc_bad", gzip_with_header_crc(text, false), inflate_outcome::damaged, {}},
      // headers zlib refuses yield nothing
      {"empty", {}, inflate_outcome::damaged, {}},
      {"one_byte", {0x78}, inflate_outcome::damaged, {}},
      {"no_header", raw_deflate, inflate_outcome::damaged, {}},
      {"preset_dictionary", with_preset_dictionary(text), inflate_outcome::damaged, {}},
      {"window_too_large", big_window, inflate_outcome::damaged, {}},
      {"bad_header_check", bad_header_check, inflate_outcome::damaged, {}},
      {"gzip_reserved_flag", gzip_reserved_flag, inflate_outcome::damaged, {}},
      // deflate data only libdeflate accepts give what zlib gives
      {"unused_codeword", unused_codeword_as_end_of_block(), inflate_outcome::damaged, {}},
      {"empty_distance_code", zlib_stream_zlib_refuses({}), inflate_outcome::damaged,
       to_bytes("a")},
      // the same behind 100 KB: the check of it runs beside the decoding
      {"empty_distance_code_far_in", zlib_stream_zlib_refuses(prefix(text, 100000)),
       inflate_outcome::damaged, refused_far_in_yield},
      {"too_many_code_lengths", too_many_code_lengths(), inflate_outcome::damaged, {}},
      // a cut stream keeps what was inflated before the cut
      {"truncated", zlib_cut, inflate_outcome::damaged, zlib_cut_yield, true},
  };
  return cases;
}

bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

entry_buffer buffer_of(const bytes& stream) {
  entry_buffer buffer;
  buffer.bytes = allocate_block(static_cast<std::uint32_t>(stream.size()));
  if (!stream.empty()) std::memcpy(buffer.bytes.get(), stream.data(), stream.size());
  buffer.length = static_cast<std::uint32_t>(stream.size());
  return buffer;
}

TEST(Inflate, EveryStreamGivesZlibsResult) {
  for (const inflate_case& c : inflate_cases()) {
    SCOPED_TRACE(c.name);
    block_ptr reference = allocate_block(max_inflated_size);
    inflate_result zlib = inflate_with_zlib(
        c.stream.data(), static_cast<std::uint32_t>(c.stream.size()), reference.get());
    ASSERT_TRUE(zlib.started);

    entry_buffer buffer = buffer_of(c.stream);
    inflate_outcome outcome = inflate_buffer(buffer);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(zlib.outcome, c.outcome);
    ASSERT_EQ(buffer.length, zlib.length);
    EXPECT_TRUE(same_bytes(buffer.bytes.get(), reference.get(), zlib.length));

    // What came out is the expected data; a cut stream yields a prefix of it.
    if (c.yields_a_prefix) {
      EXPECT_GT(buffer.length, 0u);
      EXPECT_LT(buffer.length, c.expected.size());
    } else {
      EXPECT_EQ(buffer.length, c.expected.size());
    }
    ASSERT_LE(buffer.length, c.expected.size());
    EXPECT_TRUE(same_bytes(buffer.bytes.get(), c.expected.data(), buffer.length));
  }
}

// With room taken for what the stored bytes ask (inflation_request), the
// result is the whole block's, and no byte past that room is written
// before more room is asked for.
TEST(Inflate, ARequestOfRoomGivesZlibsResultWithinIt) {
  constexpr std::uint8_t untouched = 0xA5;
  for (const inflate_case& c : inflate_cases()) {
    SCOPED_TRACE(c.name);
    block_ptr reference = allocate_block(max_inflated_size);
    const auto stored = static_cast<std::uint32_t>(c.stream.size());
    inflate_result zlib = inflate_with_zlib(c.stream.data(), stored, reference.get());

    entry_buffer buffer = buffer_of(c.stream);
    const std::uint32_t request = inflation_request(buffer.bytes.get(), buffer.length);
    block_ptr output = allocate_block(max_inflated_size);
    std::memset(output.get(), untouched, max_inflated_size);
    const std::uint8_t* const block = output.get();
    bool more_asked = false;
    bool past_room_written = false;
    inflate_outcome outcome = inflate_buffer(buffer, std::move(output), request, [&] {
      more_asked = true;
      for (std::uint32_t i = request; i < max_inflated_size && !past_room_written; ++i) {
        past_room_written = block[i] != untouched;
      }
    });
    EXPECT_FALSE(past_room_written);

    EXPECT_EQ(outcome, zlib.outcome);
    ASSERT_EQ(buffer.length, zlib.length);
    EXPECT_TRUE(same_bytes(buffer.bytes.get(), reference.get(), zlib.length));
    if (!more_asked) {
      EXPECT_LE(buffer.length, request);
      for (std::uint32_t i = request; i < max_inflated_size && !past_room_written; ++i) {
        past_room_written = block[i] != untouched;
      }
      EXPECT_FALSE(past_room_written);
    }
  }
}

// The request is a gzip member's stated length within the block, else the
// whole block.
TEST(Inflate, TheRequestIsTheGzipLengthWithinTheBlock) {
  const bytes text = sample_data(5000);
  const bytes gzip_text = compress_bytes(text, packing::gzip);
  const struct {
    const char* name;
    bytes stream;
    std::uint32_t request;
  } rows[] = {
      {"gzip", gzip_text, 5000},
      {"gzip_at_limit", with_gzip_length(gzip_text, max_inflated_size), max_inflated_size},
      {"gzip_over_limit", with_gzip_length(gzip_text, max_inflated_size + 1), max_inflated_size},
      // zlib streams say nothing of their length
      {"zlib", compress_bytes(text, packing::zlib), max_inflated_size},
      // too short for a gzip header and trailer
      {"gzip_magic_alone", bytes{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
       max_inflated_size},
      {"empty", {}, max_inflated_size},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(inflation_request(row.stream.data(), static_cast<std::uint32_t>(row.stream.size())),
              row.request);
  }
}

}  // namespace
