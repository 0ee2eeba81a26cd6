#include "extract/entry_buffer.h"

#include <mutex>
#include <new>
#include <vector>

#include "archive/archive_format.h"
#include "util/block_pages.h"

namespace {

struct spare_blocks {
  std::mutex mutex;
  std::vector<std::uint8_t*> blocks;  // reserved to room, so that releasing allocates nothing
  std::size_t room = spare_blocks_alone;
  bool shared = false;  // blocks released give their pages back
};

// Never destroyed: a block released while the process ends still finds it.
spare_blocks& spare_list() {
  static spare_blocks* const the_blocks = [] {
    auto* made = new spare_blocks;
    made->blocks.reserve(spare_blocks_alone);
    return made;
  }();
  return *the_blocks;
}

}  // namespace

void block_release::operator()(std::uint8_t* block) const {
  if (!spare) {
    delete[] block;
    return;
  }
  spare_blocks& s = spare_list();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.blocks.size() < s.room) {
      // Its pages go back before another entry can take it, off no other
      // thread's data: whoever released it held it last.
      if (s.shared) give_back_pages(block, max_inflated_size);
      s.blocks.push_back(block);
      return;
    }
  }
  unmap_block(block, max_inflated_size);
}

block_ptr allocate_block(std::uint32_t size) {
  return block_ptr(new std::uint8_t[size == 0 ? 1 : size]);
}

block_ptr take_spare_block() {
  block_ptr block = take_spare_block_if_any();
  if (block) return block;
  std::uint8_t* mapped = map_block(max_inflated_size);
  if (mapped == nullptr) throw std::bad_alloc();
  return block_ptr(mapped, block_release{true});
}

block_ptr take_spare_block_if_any() {
  spare_blocks& s = spare_list();
  std::uint8_t* taken = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.blocks.empty()) return nullptr;
    taken = s.blocks.back();
    s.blocks.pop_back();
  }
  return block_ptr(taken, block_release{true});
}

unsigned map_shared_blocks(unsigned count) {
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  try {
    s.blocks.reserve(count);
  } catch (...) {
    return static_cast<unsigned>(s.blocks.size());
  }
  s.room = count > s.blocks.size() ? count : s.blocks.size();
  s.shared = true;
  // Blocks kept from before go first, pages and all: they are given back
  // as they are released.
  for (std::uint8_t* block : s.blocks) give_back_pages(block, max_inflated_size);
  while (s.blocks.size() < count) {
    std::uint8_t* block = map_block(max_inflated_size);
    if (block == nullptr) break;
    s.blocks.push_back(block);
  }
  return static_cast<unsigned>(s.blocks.size());
}

void end_shared_blocks() {
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.shared = false;
  s.room = spare_blocks_alone;
  while (s.blocks.size() > s.room) {
    unmap_block(s.blocks.back(), max_inflated_size);
    s.blocks.pop_back();
  }
}
