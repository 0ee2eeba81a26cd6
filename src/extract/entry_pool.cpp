#include "extract/entry_pool.h"

#include <cerrno>
#include <vector>

#include "extract/entry_buffer.h"
#include "extract/prepare_entry.h"
#include "pipeline/ordered_pipeline.h"
#include "platform/memory_limits.h"

namespace {

// The memory budget, pool_memory_budget, is in entry_pool.h, where the
// tests that hold the pool to it find it.
// At most this many entries per worker are claimed ahead of the loop. The
// largest entries (a large texture takes tens of milliseconds to prepare)
// must be claimed early enough not to keep the loop waiting; more than
// this bought nothing (bench/README.md). Memory is the budget's to bound,
// not this count's.
constexpr std::uint32_t entries_ahead_per_worker = 8;
// Small stored entries are claimed up to this many at a time, so that an
// archive of many tiny files does not cost a lock round for each; a
// compressed entry may inflate to 20 MiB however short it is stored, so any
// other entry ends a claim, and the next worker takes the next.
constexpr std::uint32_t max_claimed_together = 16;
constexpr std::uint32_t small_entry_bytes = 64 * 1024;
// Blocks for inflations and large data are mapped once per worker before
// the workers start, and recycled: the budget lends them by count, keeping
// a few for the loop's entry, which goes ahead of the others. With the
// budget's bytes spread over entries of a few MiB, more blocks than these
// sit idle.
constexpr unsigned spare_blocks_per_worker = 12;
constexpr unsigned blocks_for_the_loop = 2;
// Preparing an entry needs a few pages of stack (the deepest is the
// unswizzle's halving, a few frames per power of two).
constexpr std::size_t worker_stack_bytes = 1u << 20;

// What an entry's slot holds: the record claimed, then what preparing it
// gave.
struct slot {
  archive_entry record;
  entry_result result;
};

// What the loop has been handed and not taken yet.
struct ready_entry {
  bool filled = false;
  entry_result result;
  shared_charge charge;
};

}  // namespace

struct entry_pool {
  // First, so that it outlives every charge the slots hold.
  ordered_pipeline_ptr pipeline;
  const archive_file* archive = nullptr;
  entry_table* table = nullptr;
  std::uint32_t window = 0;
  // Results in slot index % window: claims stay within a window of the
  // loop's next entry, so no two share a slot, and storing one allocates
  // nothing.
  std::vector<slot> slots;
  // The loop's own: results handed in a row under one lock, the first of
  // them not yet taken (every other place of it is empty).
  std::vector<ready_entry> ready;
  std::size_t ready_taken = 0;
  // Why the last claim stopped short: the table's end, or a slice unread
  // (with errno then).
  bool unread = false;
  int unread_error = 0;
};

namespace {

// Claims entries from first on, under the pipeline's lock. The table is
// read here, a slice at a time; a slice that cannot be read, or the table's
// end, cuts the claims there, and the loop reads it again when it gets
// there.
std::uint32_t claim_entries(void* context, std::uint32_t first, std::uint32_t most, bool by_loop,
                            bool* cut) {
  auto& pool = *static_cast<entry_pool*>(context);
  std::uint32_t count = 0;
  while (count < most) {
    const std::uint32_t index = first + count;
    handed_entry read = table_unread{};
    if (by_loop) {
      read = entry_at(*pool.table, index);  // what it throws is the loop's, as without workers
    } else {
      try {
        read = entry_at(*pool.table, index);
      } catch (...) {
        // No room for the slice: the loop meets it alone.
      }
    }
    const auto* found = std::get_if<entry_to_prepare>(&read);
    if (found == nullptr) {
      pool.unread = std::holds_alternative<table_unread>(read);
      pool.unread_error = errno;
      *cut = true;
      break;
    }
    // Only the first entry of a claim may wait for memory: one after it
    // would wait with the ones before it unpublished, which the loop may be
    // waiting for. So the rest are small, and take without waiting.
    const bool small =
        found->record.compressed == 0 && found->record.stored_length <= small_entry_bytes;
    if (count > 0 && !small) break;
    if (found->record.stored_length > max_inflated_size) {
      // Held whole: the workers claiming after it must leave it room.
      expect_take(pipeline_budget(*pool.pipeline), index, found->record.stored_length);
    }
    pool.slots[index % pool.window].record = found->record;
    ++count;
    if (!small) break;
  }
  return count;
}

bool prepare_claimed(void* context, unsigned, std::uint32_t index, memory_charge& charge) {
  auto& pool = *static_cast<entry_pool*>(context);
  slot& place = pool.slots[index % pool.window];
  place.result = prepare_entry(*pool.archive, index, place.record, &charge);
  return true;
}

void hand_prepared(void* context, std::uint32_t index, std::uint32_t nth, shared_charge charge) {
  auto& pool = *static_cast<entry_pool*>(context);
  ready_entry& taken = pool.ready[nth];
  taken.filled = true;
  taken.result = std::move(pool.slots[index % pool.window].result);
  taken.charge = std::move(charge);
}

void drop_prepared(void* context, std::uint32_t index) {
  auto& pool = *static_cast<entry_pool*>(context);
  pool.slots[index % pool.window].result = entry_result{};
}

// The next result handed under an earlier lock, taken by the loop.
handed_entry take_ready(entry_pool& pool) {
  ready_entry& taken = pool.ready[pool.ready_taken++];
  taken.filled = false;
  return prepared_entry{std::move(taken.result), std::move(taken.charge)};
}

}  // namespace

handed_entry entry_at(entry_table& table, std::uint32_t index) {
  archive_entry record;
  switch (read_table_entry(table, index, &record)) {
    case table_read::found:
      return entry_to_prepare{record, nullptr};
    case table_read::past_end:
      return table_ended{};
    case table_read::failed:
      break;
  }
  return table_unread{};
}

void entry_pool_deleter::operator()(entry_pool* pool) const {
  if (pool->pipeline != nullptr) stop_ordered_pipeline(*pool->pipeline);
  // The results go, their blocks back among the spare ones, before the
  // budget does.
  pool->ready.clear();
  pool->slots.clear();
  end_shared_blocks();  // before the budget goes
  delete pool;
}

entry_pool_ptr start_entry_pool(const archive_file& archive, entry_table& table, unsigned workers) {
  if (workers == 0) return nullptr;
  // What the loop frees goes back to the system at once, not into the
  // workers' heaps, so that the budget bounds what the run holds.
  return_large_blocks_at_once();
  entry_pool_ptr pool;
  try {
    pool.reset(new entry_pool);
    pool->archive = &archive;
    pool->table = &table;
    pool->window = entries_ahead_per_worker * workers;
    pool->slots.resize(pool->window);
    pool->ready.resize(pool->window);
  } catch (...) {
    // No room for the pool itself: the loop goes on alone, as on one
    // processor, where the run needs none of this.
    return nullptr;
  }
  pipeline_plan plan;
  plan.hooks = {pool.get(), claim_entries, prepare_claimed, hand_prepared, drop_prepared};
  plan.workers = workers;
  plan.items = table.records;
  plan.window = pool->window;
  plan.most_claimed = max_claimed_together;
  plan.budget_bytes = pool_memory_budget;
  const unsigned spare = map_shared_blocks(spare_blocks_per_worker * workers);
  plan.budget_blocks = spare > blocks_for_the_loop ? spare - blocks_for_the_loop : 0;
  plan.stack_bytes = worker_stack_bytes;
  pool->pipeline = make_ordered_pipeline(plan);
  if (pool->pipeline == nullptr) return nullptr;
  keep_spare_pages_within(&pipeline_budget(*pool->pipeline));
  if (!start_pipeline_workers(*pool->pipeline)) return nullptr;
  return pool;
}

handed_entry take_entry(entry_pool& pool, std::uint32_t index) {
  // The results handed in a row are entries index, index + 1, ... in turn.
  if (pool.ready_taken < pool.ready.size() && pool.ready[pool.ready_taken].filled) {
    return take_ready(pool);
  }
  pipeline_handed handed = take_from_pipeline(*pool.pipeline, index);
  switch (handed.what) {
    case pipeline_take::ready:
      pool.ready_taken = 0;
      return take_ready(pool);
    case pipeline_take::alone:
      return entry_to_prepare{pool.slots[index % pool.window].record, std::move(handed.charge)};
    case pipeline_take::none:
      break;
  }
  // The table ends here, or its slice could not be read.
  if (!pool.unread) return table_ended{};
  errno = pool.unread_error;
  return table_unread{};
}
