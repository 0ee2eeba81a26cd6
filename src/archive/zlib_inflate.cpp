#include "archive/zlib_inflate.h"

#include <zlib.h>

inflate_result inflate_with_zlib(const std::uint8_t* input, std::uint32_t input_length,
                                 std::uint8_t* output) {
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = input_length;
  stream.next_out = output;
  stream.avail_out = max_inflated_size;

  inflate_result result;
  // 15 + 32: a 32 KiB window, and a zlib or gzip header recognised by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return result;
  int status = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);

  result.started = true;
  result.length = static_cast<std::uint32_t>(stream.total_out);
  if (status == Z_STREAM_END) {
    result.outcome = inflate_outcome::complete;
  } else if (status == Z_BUF_ERROR && stream.avail_out == 0) {
    // Out of room with the stream unfinished: it holds more than the block.
    result.outcome = inflate_outcome::cut_at_limit;
  } else {
    // Z_DATA_ERROR after exactly a full block (a bad checksum behind
    // 20 MiB of data, say) is damage, not a long stream.
    result.outcome = inflate_outcome::damaged;
  }
  return result;
}
