#pragma once
// One entry's data: a heap block and the number of bytes of it that are data.

#include <cstdint>
#include <memory>

// Gives a block back where it came from: an inflation block to the blocks
// kept for the next entries, any other to the heap.
struct block_release {
  bool inflation = false;
  void operator()(std::uint8_t* block) const;
};
using block_ptr = std::unique_ptr<std::uint8_t[], block_release>;

struct entry_buffer {
  block_ptr bytes;
  std::uint32_t length = 0;
};

// A block of `size` bytes whose contents are not cleared; only the bytes that
// are later filled may be counted in `length`.
block_ptr allocate_block(std::uint32_t size);

// A block of max_inflated_size bytes (extract/inflate.h) for an inflation,
// one an entry already let go of when there is one: its pages are already
// the process's, so they are not faulted in again. Its contents are not
// cleared. Released, it is kept for the next one, up to kept_inflation_blocks
// of them; the thread that takes it need not be the one that releases it.
block_ptr take_inflation_block();

// How many released inflation blocks are kept at most.
constexpr unsigned kept_inflation_blocks = 8;
