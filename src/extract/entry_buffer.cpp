#include "extract/entry_buffer.h"

#include <mutex>
#include <vector>

#include "archive/archive_format.h"

namespace {

struct kept_block {
  std::uint8_t* block = nullptr;
  std::uint32_t resident = 0;
};

struct kept_blocks {
  std::mutex mutex;
  std::vector<kept_block> blocks;
  memory_charge* charge = nullptr;  // what the kept blocks are charged to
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
      k.blocks.push_back({block, resident});  // reserved: no allocation
      if (k.charge != nullptr) take_memory_now(*k.charge, resident);
      return;
    }
  }
  delete[] block;
}

block_ptr allocate_block(std::uint32_t size) {
  return block_ptr(new std::uint8_t[size == 0 ? 1 : size]);
}

block_ptr take_inflation_block() {
  block_ptr block = take_kept_inflation_block();
  if (block) return block;
  return block_ptr(new std::uint8_t[max_inflated_size], block_release{true, 0});
}

block_ptr take_kept_inflation_block() {
  kept_blocks& k = kept();
  kept_block taken;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.blocks.empty()) {
      taken = k.blocks.back();
      k.blocks.pop_back();
      if (k.charge != nullptr) give_back_memory(*k.charge, taken.resident);
    }
  }
  if (taken.block == nullptr) return nullptr;
  return block_ptr(taken.block, block_release{true, taken.resident});
}

void charge_kept_blocks_to(memory_charge* charge) {
  kept_blocks& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.charge != nullptr) give_back_memory(*k.charge, k.charge->bytes);
  k.charge = charge;
  if (charge == nullptr) return;
  for (const kept_block& held : k.blocks) take_memory_now(*charge, held.resident);
}

bool free_kept_block() {
  kept_blocks& k = kept();
  kept_block freed;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.blocks.empty()) return false;
    freed = k.blocks.back();
    k.blocks.pop_back();
    if (k.charge != nullptr) give_back_memory(*k.charge, freed.resident);
  }
  delete[] freed.block;
  return true;
}
