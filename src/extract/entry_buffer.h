#pragma once
// One entry's data: a block and the number of bytes of it that are data,
// and the spare blocks inflations and large data reuse from entry to entry.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pipeline/memory_budget.h"

// Gives a block back where it came from: a block of max_inflated_size
// bytes to the spare blocks, any other to the heap. touched: the bytes of
// a spare block from its start whose pages may be the process's.
struct block_release {
  bool spare = false;
  std::uint32_t touched = 0;
  void operator()(std::uint8_t* block) const;
};
using block_ptr = std::unique_ptr<std::uint8_t[], block_release>;

struct entry_buffer {
  block_ptr bytes;
  std::uint32_t length = 0;
};

// A block of `size` bytes from the heap whose contents are not cleared;
// only the bytes that are later filled may be counted in `length`.
block_ptr allocate_block(std::uint32_t size);

// A block of max_inflated_size bytes (archive/archive_format.h), a spare
// one when there is one (mapped from the system otherwise, throwing
// std::bad_alloc when it has no room). Its contents are not cleared.
// Released, on any thread, it goes back to the spare blocks while they
// have room, else to the system.
block_ptr take_spare_block();

// take_spare_block when a block is spare; else null, nothing mapped.
block_ptr take_spare_block_if_any();

// Makes a spare block hold pages for its first `bytes` bytes at most,
// giving the pages beyond back to the system (the block stays mapped), so
// that what it holds of the process is what its entry is charged for.
// written: bytes from its start written into it since it was taken.
void hold_only(block_ptr& block, std::uint32_t written, std::uint32_t bytes);

// For a run that prepares entries side by side: maps up to `count` spare
// blocks now, before any worker starts, and keeps every block released
// until end_shared_blocks, so that nothing is mapped or unmapped while the
// workers run. Released blocks keep their pages (the next entry need not
// fault them in again) up to spare_pages_kept bytes of them in all; the
// pages of any beyond go back to the system, the blocks staying mapped.
// Returns how many blocks are spare (fewer when the system had no room).
unsigned map_shared_blocks(unsigned count);

// While the pool runs, the pages the spare blocks keep and what the
// budget's charges hold stay within the budget's limit and
// spare_pages_kept together: an entry the loop needs that goes beyond the
// budget (one larger than a block, held whole) leaves the spare blocks no
// pages. Null: no budget to heed.
void keep_spare_pages_within(memory_budget* budget);

// Gives back the pages every spare block holds, the blocks staying mapped:
// for an entry larger than a block, which the run holds beyond the budget
// when it is the one the loop needs.
void give_back_spare_pages();

// What the spare blocks of a run side by side may hold of the process, in
// all: the pool's budget leaves room for it.
constexpr std::size_t spare_pages_kept = 96u << 20;

// The run goes on alone: released blocks keep their pages again, and the
// blocks mapped stay so.
void end_shared_blocks();

// How many released blocks a run alone keeps before any run side by side:
// one entry is held at a time, with a picture beside its data at most.
constexpr unsigned spare_blocks_alone = 2;
