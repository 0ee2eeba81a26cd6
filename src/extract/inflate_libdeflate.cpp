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
// which checks that checksum while libdeflate skips it.
//
// Known limit: libdeflate also decodes a few constructs inside the deflate
// data that zlib rejects (literal/length symbols 286 and 287, distance
// symbols 30 and 31, Huffman codes that leave codewords unused). No
// compressor writes them, and a stream using them passes only when its
// trailing checksum matches libdeflate's reading; such a stream comes out
// complete here, where zlib alone would stop at that construct.
#include <libdeflate.h>

#include <cstddef>
#include <memory>

#include "extract/inflate.h"
#include "extract/inflate_fast_path.h"

namespace {

constexpr std::uint8_t gzip_flag_header_crc = 0x02;

struct decompressor_deleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor for the run: it keeps no data between calls, only its
// tables, and allocating it per entry would cost more than small entries.
libdeflate_decompressor* shared_decompressor() {
  static const std::unique_ptr<libdeflate_decompressor, decompressor_deleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

}  // namespace

bool inflate_complete_stream_fast(const std::uint8_t* input, std::uint32_t input_length,
                                  std::uint8_t* output, std::uint32_t* output_length) {
  if (input_length < 2) return false;
  libdeflate_decompressor* decompressor = shared_decompressor();
  if (decompressor == nullptr) return false;

  std::size_t used_in = 0;
  std::size_t produced = 0;
  libdeflate_result result;
  if (input[0] == 0x1f && input[1] == 0x8b) {
    if (input_length < 4 || (input[3] & gzip_flag_header_crc) != 0) return false;
    result = libdeflate_gzip_decompress_ex(decompressor, input, input_length, output,
                                           max_inflated_size, &used_in, &produced);
  } else {
    result = libdeflate_zlib_decompress_ex(decompressor, input, input_length, output,
                                           max_inflated_size, &used_in, &produced);
  }
  if (result != LIBDEFLATE_SUCCESS || produced > max_inflated_size) return false;
  *output_length = static_cast<std::uint32_t>(produced);
  return true;
}
