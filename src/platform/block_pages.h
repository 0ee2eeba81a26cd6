#pragma once
// Blocks taken straight from the system's address space, for memory a run
// reuses from entry to entry: mapping or unmapping one takes the process's
// address-space lock for writing, on which every other thread's page fault
// then waits, so a run maps its blocks once and gives their pages back
// without unmapping them.

#include <cstddef>
#include <cstdint>

// A block of bytes (a multiple of the page size) whose pages are the
// process's only once written; null when the system has no room for it.
std::uint8_t* map_block(std::size_t bytes);

// Gives a block of map_block's back to the system, address space and all.
void unmap_block(std::uint8_t* block, std::size_t bytes);

// Gives the pages of a block of map_block's back to the system and keeps
// the block mapped, for the process to write into again; what it held is
// lost (the next write may find any bytes there).
void give_back_pages(std::uint8_t* block, std::size_t bytes);
