#include "extract/inflate.h"

#include "extract/inflate_fast_path.h"

inflate_outcome inflate_buffer(entry_buffer& buffer) {
  block_ptr output = take_inflation_block();

  std::uint32_t fast_length = 0;
  if (inflate_complete_stream_fast(buffer.bytes.get(), buffer.length, output.get(), &fast_length)) {
    buffer.bytes = std::move(output);
    buffer.length = fast_length;
    return inflate_outcome::complete;
  }

  // zlib fills the block afresh: whatever the fast inflater left in it is
  // overwritten up to the length that counts.
  inflate_result result = inflate_with_zlib(buffer.bytes.get(), buffer.length, output.get());
  if (!result.started) return inflate_outcome::damaged;
  buffer.bytes = std::move(output);
  buffer.length = result.length;
  return result.outcome;
}
