// The fast path: libdeflate's whole-buffer zlib and gzip decompression.
//
// It is trusted only when it inflates a complete stream into the block; any
// other result (damage, a bad checksum, a stream longer than the block, a
// preset dictionary, too short an input) sends the entry to zlib, whose
// result then stands, warning and partial bytes included. The wrapper is
// chosen the way zlib's automatic detection chooses: gzip when the stream
// begins with 1f 8b, zlib otherwise. Both libraries stop at the end of the
// first zlib stream or gzip member and ignore what follows.
//
// Where libdeflate accepts a header that zlib rejects, this file refuses it
// first: a gzip header carrying a header checksum (FHCRC) goes to zlib,
// which checks that checksum while libdeflate skips it. Inside the deflate
// data libdeflate also decodes a few constructs that zlib refuses
// (extract/deflate_check.h); a stream libdeflate inflated is therefore
// walked once more with zlib's rules, on the thread that decoded it, before
// anything of it is used, and goes to zlib when they refuse it. The walk
// costs a good share of the decoding (bench/check_share.cpp measures it);
// a thread of its own would only take a core from another entry's worker,
// and on one processor there is none.
#include <libdeflate.h>

#include <cstddef>
#include <memory>

#include "extract/deflate_check.h"
#include "extract/inflate.h"
#include "extract/inflate_fast_path.h"
#include "names/byte_order.h"

namespace {

constexpr std::uint8_t gzip_flag_header_crc = 0x02;
constexpr std::uint8_t gzip_flag_extra = 0x04;
constexpr std::uint8_t gzip_flag_name = 0x08;
constexpr std::uint8_t gzip_flag_comment = 0x10;
constexpr std::size_t zlib_header_size = 2;
constexpr std::size_t zlib_trailer_size = 4;  // Adler-32
constexpr std::size_t gzip_trailer_size = 8;  // CRC-32 and length

// Where the deflate data of a gzip member begin (the header has no FHCRC),
// or 0 when the header runs past the input.
std::size_t gzip_header_size(const std::uint8_t* input, std::size_t length) {
  std::size_t at = 10;
  if (length < at) return 0;
  std::uint8_t flags = input[3];
  if ((flags & gzip_flag_extra) != 0) {
    if (length - at < 2) return 0;
    std::size_t extra = load_le16(input + at);
    if (length - at - 2 < extra) return 0;
    at += 2 + extra;
  }
  for (std::uint8_t text_flag : {gzip_flag_name, gzip_flag_comment}) {
    if ((flags & text_flag) == 0) continue;
    while (at < length && input[at] != 0) ++at;
    if (at == length) return 0;
    ++at;
  }
  return at;
}

struct decompressor_deleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor for each thread: it keeps no data between calls, only
// its tables, which one call at a time may use; allocating it per entry
// would cost more than small entries.
libdeflate_decompressor* thread_decompressor() {
  thread_local const std::unique_ptr<libdeflate_decompressor, decompressor_deleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

}  // namespace

bool inflate_complete_stream_fast(const std::uint8_t* input, std::uint32_t input_length,
                                  std::uint8_t* output, std::uint32_t output_room,
                                  std::uint32_t* output_length) {
  if (input_length < 2) return false;
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (decompressor == nullptr) return false;

  const bool gzip = input[0] == 0x1f && input[1] == 0x8b;
  std::size_t header = zlib_header_size;
  std::size_t trailer = zlib_trailer_size;
  if (gzip) {
    if (input_length < 4 || (input[3] & gzip_flag_header_crc) != 0) return false;
    header = gzip_header_size(input, input_length);
    trailer = gzip_trailer_size;
    if (header == 0) return false;
  }

  // A stream that needs more room than given goes to zlib, which then has
  // the whole block: the result is the same, only slower.
  if (output_room > max_inflated_size) output_room = max_inflated_size;
  std::size_t used_in = 0;
  std::size_t produced = 0;
  libdeflate_result result =
      gzip ? libdeflate_gzip_decompress_ex(decompressor, input, input_length, output, output_room,
                                           &used_in, &produced)
           : libdeflate_zlib_decompress_ex(decompressor, input, input_length, output, output_room,
                                           &used_in, &produced);
  if (result != LIBDEFLATE_SUCCESS || produced > output_room) return false;
  if (used_in < header + trailer) return false;

  // The walk with zlib's rules must pass and end exactly where libdeflate's
  // reading of the deflate data ended; anything else is zlib's to judge.
  std::size_t walked_length = 0;
  if (!deflate_passes_zlib_checks(input + header, input_length - header, &walked_length)) {
    return false;
  }
  if (walked_length != used_in - header - trailer) return false;
  *output_length = static_cast<std::uint32_t>(produced);
  return true;
}
