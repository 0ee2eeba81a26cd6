#pragma once
// One entry's data: a block and the number of bytes of it that are data,
// and the spare blocks inflations and large data reuse from entry to entry.

#include <cstdint>
#include <memory>

// Gives a block back where it came from: a block of max_inflated_size
// bytes to the spare blocks, any other to the heap.
struct block_release {
  bool spare = false;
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

// For a run that prepares entries side by side: maps up to `count` spare
// blocks now, before any worker starts, and keeps every block released
// until end_shared_blocks, its pages given back to the system (not its
// address space), so that the budget counts only what entries write into
// their blocks and nothing is mapped or unmapped while the workers run.
// Returns how many blocks are spare (fewer when the system had no room).
unsigned map_shared_blocks(unsigned count);

// The run goes on alone: blocks released keep their pages again, and at
// most spare_blocks_alone of them are kept, the others unmapped.
void end_shared_blocks();

// How many released blocks a run alone keeps: one entry is held at a time,
// with a picture beside its data at most.
constexpr unsigned spare_blocks_alone = 2;
