#include "extract/inflate.h"

#include "extract/inflate_fast_path.h"
#include "names/byte_order.h"

inflate_outcome inflate_buffer(entry_buffer& buffer) {
  return inflate_buffer(buffer, take_spare_block(), max_inflated_size, [] {});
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
