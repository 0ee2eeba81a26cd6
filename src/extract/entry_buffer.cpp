#include "extract/entry_buffer.h"

#include <mutex>
#include <new>
#include <vector>

#include "archive/archive_format.h"
#include "platform/block_pages.h"

namespace {

struct spare_block {
  std::uint8_t* block = nullptr;
  std::uint32_t touched = 0;
};

struct spare_blocks {
  std::mutex mutex;
  std::vector<spare_block> blocks;  // reserved to room, so that releasing allocates nothing
  std::size_t room = spare_blocks_alone;
  bool shared = false;         // a run side by side: pages kept up to spare_pages_kept
  std::size_t pages_kept = 0;  // the touched bytes of the blocks here
  memory_budget* budget = nullptr;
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

constexpr std::uint32_t page_bytes = 4096;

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
      std::uint32_t kept = touched;
      if (s.shared && (s.pages_kept + kept > spare_pages_kept ||
                       (s.budget != nullptr && memory_held(*s.budget) + s.pages_kept + kept >
                                                   s.budget->limit + spare_pages_kept))) {
        // Whoever released it held it last: no other thread reads it.
        give_back_pages(block, max_inflated_size);
        kept = 0;
      }
      s.blocks.push_back({block, kept});
      s.pages_kept += kept;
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
  return block_ptr(mapped, block_release{true, 0});
}

block_ptr take_spare_block_if_any() {
  spare_blocks& s = spare_list();
  spare_block taken;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.blocks.empty()) return nullptr;
    taken = s.blocks.back();
    s.blocks.pop_back();
    s.pages_kept -= taken.touched;
  }
  return block_ptr(taken.block, block_release{true, taken.touched});
}

void hold_only(block_ptr& block, std::uint32_t written, std::uint32_t bytes) {
  block_release& release = block.get_deleter();
  if (!release.spare) return;
  if (written > release.touched) release.touched = written;
  if (release.touched <= bytes) return;
  // Whole pages only: the one that holds the last byte stays.
  const std::uint32_t from = (bytes + page_bytes - 1) / page_bytes * page_bytes;
  if (from < release.touched) give_back_pages(block.get() + from, release.touched - from);
  release.touched = bytes;
}

void keep_spare_pages_within(memory_budget* budget) {
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.budget = budget;
}

void give_back_spare_pages() {
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (spare_block& kept : s.blocks) {
    if (kept.touched > 0) give_back_pages(kept.block, kept.touched);
    kept.touched = 0;
  }
  s.pages_kept = 0;
}

unsigned map_shared_blocks(unsigned count) {
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  try {
    s.blocks.reserve(count);
  } catch (...) {
    return static_cast<unsigned>(s.blocks.size());
  }
  s.room = count > s.room ? count : s.room;
  s.shared = true;
  // Blocks kept from before give their pages back: the budget starts at 0.
  for (spare_block& kept : s.blocks) {
    if (kept.touched > 0) give_back_pages(kept.block, max_inflated_size);
    kept.touched = 0;
  }
  s.pages_kept = 0;
  while (s.blocks.size() < count) {
    std::uint8_t* block = map_block(max_inflated_size);
    if (block == nullptr) break;
    s.blocks.push_back({block, 0});
  }
  return static_cast<unsigned>(s.blocks.size());
}

void end_shared_blocks() {
  // The blocks stay mapped: unmapping them costs the run alone more than
  // the address space they hold, whose pages are few (spare_pages_kept).
  spare_blocks& s = spare_list();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.shared = false;
  s.budget = nullptr;
}
