#pragma once
// One entry's data: a heap block and the number of bytes of it that are data.

#include <cstdint>
#include <memory>

#include "pipeline/memory_budget.h"

// Gives a block back where it came from: an inflation block to the blocks
// kept for the next entries, any other to the heap. resident: the bytes of
// an inflation block written so far, the pages it holds of the process.
struct block_release {
  bool inflation = false;
  std::uint32_t resident = 0;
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

// A block of max_inflated_size bytes (archive/archive_format.h) for an inflation,
// one an entry already let go of when there is one: its pages are already
// the process's, so they are not faulted in again. Its contents are not
// cleared. Released, it is kept for the next one, up to kept_inflation_blocks
// of them; the thread that takes it need not be the one that releases it.
block_ptr take_inflation_block();

// take_inflation_block when a block is kept; else null, nothing allocated.
block_ptr take_kept_inflation_block();

// How many released inflation blocks are kept at most.
constexpr unsigned kept_inflation_blocks = 16;

// While kept is set, the blocks kept for reuse are charged to it, what
// each holds of the process (its resident bytes): the blocks kept now at
// once, a block released later as it is kept, and a block taken again is
// given back from it (its taker charges the whole block first). Null gives
// the charge back and leaves the blocks uncharged. Set it only with no
// block in use by another thread.
void charge_kept_blocks_to(memory_charge* kept);

// Frees one kept block, giving its charge back, to make room in the budget
// for a take that does not fit; false when none is kept.
bool free_kept_block();
