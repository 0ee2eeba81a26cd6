#include "extract/inflate.h"

#include <zlib.h>

#include "extract/inflate_fast_path.h"
#include "util/byte_order.h"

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

inflate_outcome inflate_buffer(entry_buffer& buffer) {
  return inflate_buffer(buffer, take_inflation_block(), max_inflated_size, [] {});
}

std::uint32_t inflation_request(const std::uint8_t* input, std::uint32_t length) {
  // A gzip header is at least 10 bytes and its trailer 8.
  if (length < 18 || input[0] != 0x1f || input[1] != 0x8b) return max_inflated_size;
  const std::uint32_t stated = load_le32(input + length - 4);
  return stated < max_inflated_size ? stated : max_inflated_size;
}

inflate_outcome inflate_buffer(entry_buffer& buffer, block_ptr output, std::uint32_t room,
                               const std::function<void()>& more_room) {
  std::uint32_t fast_length = 0;
  if (inflate_complete_stream_fast(buffer.bytes.get(), buffer.length, output.get(), room,
                                   &fast_length)) {
    buffer.bytes = std::move(output);
    buffer.length = fast_length;
    return inflate_outcome::complete;
  }

  // zlib fills the block afresh: whatever the fast inflater left in it is
  // overwritten up to the length that counts.
  if (room < max_inflated_size) more_room();
  inflate_result result = inflate_with_zlib(buffer.bytes.get(), buffer.length, output.get());
  if (!result.started) return inflate_outcome::damaged;
  buffer.bytes = std::move(output);
  buffer.length = result.length;
  return result.outcome;
}
