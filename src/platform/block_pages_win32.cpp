#include "platform/block_pages.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::uint8_t* map_block(std::size_t bytes) {
  return static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void unmap_block(std::uint8_t* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

void give_back_pages(std::uint8_t* block, std::size_t bytes) {
  // The pages stay committed and reserved: the system may drop what they
  // hold instead of writing it out, and the next write finds them again.
  VirtualAlloc(block, bytes, MEM_RESET, PAGE_READWRITE);
}
