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
// walked once more with zlib's rules, and goes to zlib when they refuse it.
// That walk takes about as long as libdeflate's decoding, so for all but
// small streams it runs on a thread of its own, beside the decoding and, when
// the caller lets it, beside the writing of the result; with a second core
// it then costs next to no time.
#include <libdeflate.h>

#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>

#include "extract/deflate_check.h"
#include "extract/inflate.h"
#include "extract/inflate_fast_path.h"
#include "util/byte_order.h"
#include "util/crash_report.h"

namespace {

constexpr std::uint8_t gzip_flag_header_crc = 0x02;
constexpr std::uint8_t gzip_flag_extra = 0x04;
constexpr std::uint8_t gzip_flag_name = 0x08;
constexpr std::uint8_t gzip_flag_comment = 0x10;
constexpr std::size_t zlib_header_size = 2;
constexpr std::size_t zlib_trailer_size = 4;  // Adler-32
constexpr std::size_t gzip_trailer_size = 8;  // CRC-32 and length
// Below this many bytes of stream, starting a thread costs more than the
// walk it would take off the decoding's path.
constexpr std::uint32_t walk_beside_threshold = 64 * 1024;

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

struct fast_path_walk {
  std::thread thread;
  const std::uint8_t* deflate_data = nullptr;  // what the walk reads
  std::size_t deflate_length = 0;
  bool walked = false;
  bool passed = false;
  std::size_t walked_length = 0;   // where the walk found the deflate data end
  std::size_t decoded_length = 0;  // where libdeflate's reading of them ended
};

void fast_path_walk_deleter::operator()(fast_path_walk* walk) const {
  if (walk->thread.joinable()) walk->thread.join();
  delete walk;
}

namespace {

void run_walk(fast_path_walk& walk) {
  walk.passed = deflate_passes_zlib_checks(walk.deflate_data, walk.deflate_length,
                                           &walk.walked_length);
  walk.walked = true;
}

}  // namespace

bool walk_confirms(fast_path_walk& walk) {
  if (walk.thread.joinable()) walk.thread.join();
  if (!walk.walked) run_walk(walk);
  // The walk with zlib's rules must pass and end exactly where libdeflate's
  // reading ended; anything else is zlib's to judge.
  return walk.passed && walk.walked_length == walk.decoded_length;
}

bool inflate_complete_stream_fast(const std::uint8_t* input, std::uint32_t input_length,
                                  std::uint8_t* output, std::uint32_t* output_length,
                                  pending_walk* later, bool walk_on_thread) {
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

  pending_walk walk(new fast_path_walk);
  fast_path_walk* w = walk.get();
  w->deflate_data = input + header;
  w->deflate_length = input_length - header;
  // A stream this long is walked beside the decoding and left pending for
  // the caller, on a thread of its own or, without one, in walk_confirms.
  const bool long_stream = input_length >= walk_beside_threshold;
  if (long_stream && walk_on_thread) {
    try {
      w->thread = std::thread([w] {
        // The walk runs even without room to report a fault from: its
        // answer is needed either way.
        static_cast<void>(install_crash_filter_on_this_thread());
        run_walk(*w);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the walk runs after the decoding instead.
    }
  }
  const bool walking_beside = w->thread.joinable() || (long_stream && !walk_on_thread);

  std::size_t used_in = 0;
  std::size_t produced = 0;
  libdeflate_result result =
      gzip ? libdeflate_gzip_decompress_ex(decompressor, input, input_length, output,
                                           max_inflated_size, &used_in, &produced)
           : libdeflate_zlib_decompress_ex(decompressor, input, input_length, output,
                                           max_inflated_size, &used_in, &produced);
  if (result != LIBDEFLATE_SUCCESS || produced > max_inflated_size) return false;
  if (used_in < header + trailer) return false;
  w->decoded_length = used_in - header - trailer;
  *output_length = static_cast<std::uint32_t>(produced);

  if (walking_beside && later != nullptr) {
    *later = std::move(walk);
    return true;
  }
  return walk_confirms(*w);
}
