#include "platform/block_pages.h"

#include <sys/mman.h>

std::uint8_t* map_block(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void unmap_block(std::uint8_t* block, std::size_t bytes) { munmap(block, bytes); }

void give_back_pages(std::uint8_t* block, std::size_t bytes) {
  // Takes the address-space lock only for reading, unlike munmap; the
  // pages read as zeros when next touched.
  madvise(block, bytes, MADV_DONTNEED);
}
