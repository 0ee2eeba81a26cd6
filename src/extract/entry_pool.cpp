#include "extract/entry_pool.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "extract/inflate.h"
#include "extract/prepare_entry.h"
#include "util/memory_limits.h"
#include "util/processor_count.h"
#include "util/worker_thread.h"

namespace {

// Beyond this many workers the benchmark gains nothing, on the disk or on
// a tmpfs: the files' creation in table order, on the loop, and the
// writes are then what the run waits for, and more threads only compete
// for the processors with the writers (bench/README.md has the pairs).
// bench/worker_counts.sh builds other counts through this macro and pairs
// them with this one.
#ifndef DUNMARROW_MAX_WORKERS
#define DUNMARROW_MAX_WORKERS 6
#endif
constexpr unsigned max_pool_workers = DUNMARROW_MAX_WORKERS;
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
// Preparing an entry needs a few pages of stack (the deepest is the
// unswizzle's halving, a few frames per power of two).
constexpr std::size_t worker_stack_bytes = 1u << 20;

struct slot {
  bool filled = false;
  bool failed = false;  // an allocation failed while preparing: the loop prepares it
  archive_entry record;
  entry_result result;
  shared_charge charge;
};

}  // namespace

struct entry_pool {
  const archive_file* archive = nullptr;
  entry_table* table = nullptr;
  // First, so that it outlives every charge the slots hold.
  std::unique_ptr<memory_budget> budget;
  // What the inflation blocks kept for reuse are charged to.
  shared_charge kept_blocks;

  std::mutex mutex;
  std::condition_variable work_wanted;  // a worker may claim, or the pool stops
  std::condition_variable loop_wanted;  // the loop's entry is ready, or the workers are idle
  std::uint32_t next_claim = 0;         // the next entry a worker takes
  std::uint32_t limit = 0;        // nothing from here on is claimed (end of table, unread slice)
  std::uint32_t next_needed = 0;  // the entry the loop waits for
  std::uint32_t window = 0;       // claims stay below next_needed + window
  unsigned running = 0;           // workers started
  unsigned preparing = 0;         // workers preparing entries now
  bool paused = false;            // the loop prepares an entry alone
  bool stopping = false;
  // Results in slot index % window: claims stay within a window of
  // next_needed, so no two share a slot, and storing one allocates nothing.
  std::vector<slot> slots;
  std::vector<worker_thread> threads;

  // The loop's own: results taken in a row under one lock, the first of
  // them not yet handed over (every other slot of it is empty).
  std::vector<slot> ready;
  std::size_t ready_taken = 0;
};

namespace {

// Whether a worker may claim now: memory is not asked here but taken as
// preparing allocates it.
bool claimable(const entry_pool& pool) {
  if (pool.paused || pool.stopping) return false;
  if (pool.next_claim >= pool.limit) return false;
  return pool.next_claim < pool.next_needed + pool.window;
}

// Claims the next entries that may be claimed, at most max_claimed_together,
// under the lock; their indexes follow first. The table is read here, a
// slice at a time; a slice that cannot be read stops the claims there, and
// the loop reads it again when it gets there.
std::uint32_t claim_entries(entry_pool& pool, std::uint32_t& first,
                            std::array<archive_entry, max_claimed_together>& claimed) {
  first = pool.next_claim;
  std::uint32_t count = 0;
  while (count < max_claimed_together && claimable(pool)) {
    handed_entry read = table_unread{};
    try {
      read = entry_at(*pool.table, pool.next_claim);
    } catch (...) {
      // No room for the slice: the loop meets it alone.
    }
    const auto* found = std::get_if<entry_to_prepare>(&read);
    if (found == nullptr) {
      pool.limit = pool.next_claim;
      pool.loop_wanted.notify_one();  // the loop may be waiting for it
      break;
    }
    // Only the first entry of a claim may wait for memory: one after it
    // would wait with the ones before it unpublished, which the loop may be
    // waiting for. So the rest are small, and take without waiting.
    const bool small =
        found->record.compressed == 0 && found->record.stored_length <= small_entry_bytes;
    if (count > 0 && !small) break;
    claimed[count++] = found->record;
    ++pool.next_claim;
    if (!small) break;
  }
  return count;
}

void work(entry_pool& pool) {
  std::array<archive_entry, max_claimed_together> claimed;
  std::array<entry_result, max_claimed_together> results;
  std::array<shared_charge, max_claimed_together> charges;
  std::array<bool, max_claimed_together> failed{};
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_wanted.wait(lock, [&] { return pool.stopping || claimable(pool); });
    if (pool.stopping) return;
    std::uint32_t first = 0;
    const std::uint32_t count = claim_entries(pool, first, claimed);
    if (count == 0) continue;
    // Workers are woken one at a time, each waking the next while there is
    // more to claim: waking them all for every entry costs more than small
    // entries take to prepare.
    if (claimable(pool)) pool.work_wanted.notify_one();
    ++pool.preparing;
    lock.unlock();
    for (std::uint32_t i = 0; i < count; ++i) {
      failed[i] = false;
      try {
        charges[i] = charge_entry(*pool.budget, first + i);
        charges[i]->waits = i == 0;
        results[i] = prepare_entry(*pool.archive, first + i, claimed[i], charges[i].get());
      } catch (...) {
        // An allocation failure, most likely, or the takes interrupted for
        // a pause or a stop: not reported here; the loop prepares the entry
        // again alone and meets what the one-thread run meets.
        results[i] = entry_result{};
        charges[i].reset();
        failed[i] = true;
      }
    }
    lock.lock();
    --pool.preparing;
    bool awaited = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      slot& place = pool.slots[index % pool.window];
      place.filled = true;
      place.failed = failed[i];
      place.record = claimed[i];
      place.result = std::move(results[i]);
      place.charge = std::move(charges[i]);
      awaited = awaited || index == pool.next_needed;
    }
    if (awaited || (pool.paused && pool.preparing == 0)) pool.loop_wanted.notify_one();
    if (claimable(pool)) pool.work_wanted.notify_one();
  }
}

void run_worker(void* pool) { work(*static_cast<entry_pool*>(pool)); }

// The next result taken under an earlier lock, handed to the loop.
handed_entry hand_ready(entry_pool& pool) {
  slot& taken = pool.ready[pool.ready_taken++];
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

unsigned pool_worker_count() {
  const unsigned processors = usable_processor_count();
  if (processors < 2 || memory_is_capped()) return 0;
  return std::min(processors, max_pool_workers);
}

void entry_pool_stopper::operator()(entry_pool* pool) const {
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->stopping = true;
  }
  interrupt_takes(*pool->budget, true);
  pool->work_wanted.notify_all();
  for (worker_thread& thread : pool->threads) join_worker_thread(thread);
  // The results go, their blocks among the kept ones, before the blocks'
  // charge does.
  pool->slots.clear();
  pool->ready.clear();
  charge_kept_blocks_to(nullptr);
  delete pool;
}

entry_pool_ptr start_entry_pool(const archive_file& archive, entry_table& table, unsigned workers) {
  // What the loop frees goes back to the system at once, not into the
  // workers' heaps, so that the budget bounds what the run holds.
  return_large_blocks_at_once();
  entry_pool_ptr pool;
  try {
    pool.reset(new entry_pool);
    pool->archive = &archive;
    pool->table = &table;
    pool->budget = std::make_unique<memory_budget>(pool_memory_budget);
    pool->kept_blocks = charge_entry(*pool->budget, UINT32_MAX);
    pool->limit = table.records;
    pool->window = entries_ahead_per_worker * workers;
    pool->slots.resize(pool->window);
    pool->ready.resize(pool->window);
    pool->threads.reserve(workers);
  } catch (...) {
    // No room for the pool itself: the loop goes on alone, as on one
    // processor, where the run needs none of this.
    return nullptr;
  }
  charge_kept_blocks_to(pool->kept_blocks.get());
  // A worker that could not start (no thread, or no room to report a
  // fault from) leaves its share to the others, or to the loop alone.
  for (unsigned i = 0; i < workers; ++i) {
    worker_thread thread;
    if (!start_worker_thread(thread, run_worker, pool.get(), worker_stack_bytes)) break;
    std::lock_guard<std::mutex> lock(pool->mutex);
    ++pool->running;
    pool->threads.push_back(thread);  // reserved: no allocation
  }
  if (pool->threads.empty()) return nullptr;
  return pool;
}

handed_entry take_entry(entry_pool& pool, std::uint32_t index) {
  // The results taken in a row are entries index, index + 1, ... in turn.
  if (pool.ready_taken < pool.ready.size() && pool.ready[pool.ready_taken].filled) {
    return hand_ready(pool);
  }

  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.next_needed = index;
  set_loop_entry(*pool.budget, index);
  if (pool.paused) {
    pool.paused = false;
    interrupt_takes(*pool.budget, false);
  }
  pool.work_wanted.notify_all();
  slot& wanted = pool.slots[index % pool.window];
  pool.loop_wanted.wait(lock, [&] {
    return wanted.filled ||
           (pool.next_claim == index && (index >= pool.limit || pool.running == 0));
  });

  if (!wanted.filled) {
    // Nothing will come: the table ends here, its slice was unreadable to
    // the pool, or no worker is left. The loop reads the record itself.
    handed_entry read = entry_at(*pool.table, index);
    if (auto* alone = std::get_if<entry_to_prepare>(&read)) {
      pool.next_claim = index + 1;
      pool.limit = pool.table->records;
      alone->charge = charge_entry(*pool.budget, index);
    }
    return read;
  }

  if (wanted.failed) {
    // The one-thread run prepares this entry with nothing else in flight:
    // the workers finish what they hold, and everything prepared beyond it
    // is dropped and claimed again later.
    // A worker waiting for memory gives up at once: what it prepares is
    // dropped too.
    pool.paused = true;
    interrupt_takes(*pool.budget, true);
    pool.loop_wanted.wait(lock, [&] { return pool.preparing == 0; });
    for (std::uint32_t later = index + 1; later < pool.next_claim; ++later) {
      slot& dropped = pool.slots[later % pool.window];
      if (!dropped.filled) continue;
      dropped.filled = false;
      dropped.result = entry_result{};
      dropped.charge.reset();
    }
    wanted.filled = false;
    wanted.charge.reset();
    pool.next_claim = index + 1;
    return entry_to_prepare{wanted.record, charge_entry(*pool.budget, index)};
  }

  // Every result ready in a row is taken under this one lock, so that small
  // entries do not cost the loop a wait and a wake-up each.
  pool.ready_taken = 0;
  std::size_t count = 0;
  for (std::uint32_t next = index; count < pool.ready.size(); ++next, ++count) {
    slot& place = pool.slots[next % pool.window];
    if (!place.filled || place.failed || next >= pool.next_claim) break;
    std::swap(pool.ready[count], place);
    place.filled = false;
  }
  // The entries taken are the loop's now: the next one goes beyond the
  // budget only once they are written.
  for (std::size_t i = 0; i < count; ++i) {
    if (pool.ready[i].charge != nullptr) hand_charge_to_loop(*pool.ready[i].charge);
  }
  pool.next_needed = index + static_cast<std::uint32_t>(count);
  set_loop_entry(*pool.budget, pool.next_needed);
  lock.unlock();
  pool.work_wanted.notify_one();
  return hand_ready(pool);
}
