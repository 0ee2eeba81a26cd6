/*
 * Hands out heap blocks and takes them back, recycling inflation blocks through one process-wide
 * list guarded by its mutex. The flag in each pointer's deleter decides whether a released block
 * may join that list.
 */
#include "extract/entry_buffer.h"

#include <mutex>
#include <vector>

#include "extract/inflate.h"

namespace {

struct kept_blocks {
  std::mutex mutex;
  std::vector<std::uint8_t*> blocks;
};

// Never destroyed: a block released while the process ends still finds it.
kept_blocks& kept() {
  static kept_blocks* const the_blocks = [] {
    auto* made = new kept_blocks;
    made->blocks.reserve(kept_inflation_blocks);
    return made;
  }();
  return *the_blocks;
}

}  // namespace

void block_release::operator()(std::uint8_t* block) const {
  if (inflation) {
    kept_blocks& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.blocks.size() < kept_inflation_blocks) {
      k.blocks.push_back(block);  // reserved: no allocation
      return;
    }
  }
  delete[] block;
}

block_ptr allocate_block(std::uint32_t size) {
  return block_ptr(new std::uint8_t[size == 0 ? 1 : size]);
}

block_ptr take_inflation_block() {
  kept_blocks& k = kept();
  std::uint8_t* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.blocks.empty()) {
      block = k.blocks.back();
      k.blocks.pop_back();
    }
  }
  // Allocated after the lock is dropped, so other threads are not held up. Kept blocks must all
  // have this size, since any of them may go to any caller.
  if (block == nullptr) block = new std::uint8_t[max_inflated_size];
  return block_ptr(block, block_release{true});
}
