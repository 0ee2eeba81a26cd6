// Differential fuzz target: every input goes through inflate_buffer (the fast
// path with its zlib fallback) and through the zlib reference alone; any
// difference in outcome, length or bytes is a finding.
//
// Each input is tried twice: as it stands, and, when it parses as a zlib or
// gzip stream whose deflate data libdeflate can read, with its trailing
// checksum (and gzip length) rewritten to match that reading. The second
// form gets mutated deflate data past the checksums, where the two
// inflaters are most likely to part: libdeflate reads a few constructs that
// zlib refuses, and the fast path must send every one of them to zlib.
//
// The strict walk's answer may not depend on how far ahead its second chain
// of lookups starts: the input, and the deflate data of a zlib stream
// behind its two header bytes, are walked with one chain alone and at
// several strides, and any difference in verdict or length is a finding.
// Its verdict is also compared with zlib's own on the same raw deflate
// data, a 32 KiB dictionary in front so that no distance reaches back past
// the start (the one check the walk leaves to the decoder): the two must
// accept the same data and end at the same byte. A refusal zlib does not
// make is a finding too, though the program would only lose time by it.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "extract/deflate_check.h"
#include "extract/entry_buffer.h"
#include "extract/inflate.h"

namespace {

using stream_bytes = std::vector<std::uint8_t>;

[[noreturn]] void finding(const char* what, const inflate_result& zlib, inflate_outcome outcome,
                          std::uint32_t length) {
  std::fprintf(stderr,
               "inflate paths differ: %s (zlib: outcome %d, %u bytes; "
               "inflate_buffer: outcome %d, %u bytes)\n",
               what, static_cast<int>(zlib.outcome), zlib.length, static_cast<int>(outcome),
               length);
  std::abort();
}

void compare_paths(const stream_bytes& stream, bool checksum_forged) {
  static block_ptr reference = allocate_block(max_inflated_size);
  auto length = static_cast<std::uint32_t>(stream.size());
  inflate_result zlib = inflate_with_zlib(stream.data(), length, reference.get());

  entry_buffer buffer;
  buffer.bytes = allocate_block(length);
  if (length > 0) std::memcpy(buffer.bytes.get(), stream.data(), length);
  buffer.length = length;
  // The program's path: room first for what a gzip trailer says, the
  // whole block only when that does not do.
  inflate_outcome outcome = inflate_buffer(buffer, take_spare_block(),
                                           inflation_request(buffer.bytes.get(), length), [] {});

  if (!zlib.started) {
    if (outcome != inflate_outcome::damaged || buffer.length != length) {
      finding("zlib did not start, but the buffer changed", zlib, outcome, buffer.length);
    }
    return;
  }
  bool same = outcome == zlib.outcome && buffer.length == zlib.length &&
              std::memcmp(buffer.bytes.get(), reference.get(), zlib.length) == 0;
  if (same) return;
  finding(checksum_forged ? "checksum-forged stream" : "input as given", zlib, outcome,
          buffer.length);
}

void compare_strides(const std::uint8_t* data, std::size_t size) {
  std::size_t plain_used = 0;
  const bool plain = deflate_passes_zlib_checks(data, size, &plain_used, 0);
  for (std::uint64_t stride :
       {std::uint64_t{8}, std::uint64_t{64}, std::uint64_t{1000}, deflate_check_stride_bits}) {
    std::size_t used = 0;
    const bool verdict = deflate_passes_zlib_checks(data, size, &used, stride);
    if (verdict != plain || (plain && used != plain_used)) {
      std::fprintf(stderr,
                   "the walk differs at stride %llu: %d, %zu bytes; one chain: %d, %zu bytes\n",
                   static_cast<unsigned long long>(stride), verdict, used, plain, plain_used);
      std::abort();
    }
  }
}

// zlib's verdict on raw deflate data with a dictionary in front, however
// much they inflate to; *used is then the bytes it read up to the end of
// the final block.
bool zlib_accepts_raw(const std::uint8_t* data, std::size_t size, std::size_t* used) {
  static std::vector<std::uint8_t> out(1 << 16);
  static const std::vector<std::uint8_t> dictionary(32768, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  inflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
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

void compare_with_zlib(const std::uint8_t* data, std::size_t size) {
  std::size_t zlib_used = 0;
  const bool zlib = zlib_accepts_raw(data, size, &zlib_used);
  std::size_t used = 0;
  const bool walk = deflate_passes_zlib_checks(data, size, &used);
  if (walk != zlib || (zlib && used != zlib_used)) {
    std::fprintf(stderr, "the walk differs from zlib: %d, %zu bytes; zlib: %d, %zu bytes\n", walk,
                 used, zlib, zlib_used);
    std::abort();
  }
}

// Where the deflate data of a gzip member begin, or 0 when the header is cut.
std::size_t gzip_body_start(const stream_bytes& s) {
  if (s.size() < 10) return 0;
  std::uint8_t flags = s[3];
  std::size_t at = 10;
  if (flags & 0x04) {
    if (at + 2 > s.size()) return 0;
    at += 2 + (s[at] | (s[at + 1] << 8));
  }
  for (std::uint8_t string_flag : {0x08, 0x10}) {
    if (flags & string_flag) {
      while (at < s.size() && s[at] != 0) ++at;
      ++at;
    }
  }
  if (flags & 0x02) at += 2;
  return at < s.size() ? at : 0;
}

// The stream with its trailer rewritten to match libdeflate's reading of its
// deflate data; empty when libdeflate cannot read them.
stream_bytes with_forged_checksum(const stream_bytes& s) {
  static libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  static block_ptr out = allocate_block(max_inflated_size + 1);
  bool gzip = s.size() >= 2 && s[0] == 0x1f && s[1] == 0x8b;
  std::size_t body = gzip ? gzip_body_start(s) : (s.size() > 2 ? 2 : 0);
  if (body == 0) return {};
  std::size_t used = 0;
  std::size_t produced = 0;
  if (libdeflate_deflate_decompress_ex(decompressor, s.data() + body, s.size() - body, out.get(),
                                       max_inflated_size + 1, &used,
                                       &produced) != LIBDEFLATE_SUCCESS) {
    return {};
  }
  stream_bytes forged(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(body + used));
  if (gzip) {
    auto crc = static_cast<std::uint32_t>(crc32(0, out.get(), static_cast<uInt>(produced)));
    auto size = static_cast<std::uint32_t>(produced);
    for (int i = 0; i < 4; ++i) forged.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i) forged.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  } else {
    auto adler = static_cast<std::uint32_t>(adler32(1, out.get(), static_cast<uInt>(produced)));
    for (int i = 3; i >= 0; --i) forged.push_back(static_cast<std::uint8_t>(adler >> (8 * i)));
  }
  return forged;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  stream_bytes stream(data, data + size);
  compare_strides(data, size);
  compare_with_zlib(data, size);
  if (size > 2) {
    compare_strides(data + 2, size - 2);
    compare_with_zlib(data + 2, size - 2);
  }
  const std::size_t gzip_body =
      size >= 2 && data[0] == 0x1f && data[1] == 0x8b ? gzip_body_start(stream) : 0;
  if (gzip_body != 0) compare_with_zlib(data + gzip_body, size - gzip_body);
  compare_paths(stream, false);
  stream_bytes forged = with_forged_checksum(stream);
  if (!forged.empty() && forged != stream) compare_paths(forged, true);
  return 0;
}
