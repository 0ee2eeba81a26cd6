#include "extract/entry_pool.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "extract/prepare_entry.h"
#include "util/crash_report.h"
#include "util/worker_thread.h"

namespace {

// Results waiting to be committed may hold this much; beyond it the
// workers wait, unless the entry is the one the committer needs next. With
// what six workers hold in flight, this keeps the benchmark's peak near
// 270 MiB; 64 MiB ran no faster and went over 320 MiB at times.
constexpr std::size_t waiting_memory_budget = 48u << 20;
// At most this many entries per worker are prepared or waiting ahead of
// the committer.
constexpr std::uint32_t entries_ahead_per_worker = 3;
// Preparing an entry needs a few pages of stack (the deepest is the
// unswizzle's halving, a few frames per power of two).
constexpr std::size_t worker_stack_bytes = 1u << 20;

struct pool_state {
  const archive_file* archive = nullptr;
  entry_table* table = nullptr;

  std::mutex mutex;
  std::condition_variable work_wanted;  // a worker may claim the next entry, or stop
  std::condition_variable result_ready;
  std::uint32_t next_claim = 0;   // the next entry a worker takes
  std::uint32_t limit = 0;        // no entry from here on is claimed (end of table, unread slice)
  std::uint32_t next_commit = 0;  // the entry the committer waits for
  std::uint32_t window = 0;       // how far claims may run ahead of next_commit
  unsigned running = 0;           // workers started that have not given up
  std::size_t waiting_bytes = 0;  // held by the results in the slots
  bool stopping = false;
  // The results of the claimed entries, in slot index % window: claims stay
  // within a window of next_commit, so no two share a slot, and storing a
  // result allocates nothing.
  std::vector<std::unique_ptr<prepared_entry>> slots;
  std::vector<char> filled;
};

bool may_claim(const pool_state& pool) {
  if (pool.next_claim >= pool.limit) return false;
  if (pool.next_claim == pool.next_commit) return true;  // the committer waits for it
  return pool.next_claim < pool.next_commit + pool.window &&
         pool.waiting_bytes <= waiting_memory_budget;
}

std::unique_ptr<prepared_entry> prepare_ahead(const archive_file& archive, std::uint32_t index,
                                              const archive_entry& entry) {
  auto result = std::make_unique<prepared_entry>();
  try {
    entry_sink sink{result.get(), nullptr};
    prepare_entry(archive, index, entry, sink);
  } catch (...) {
    // An allocation failure, most likely: whatever was prepared is dropped
    // and the committer meets the entry alone.
    result.reset();
  }
  if (result == nullptr || result->prepare_again) {
    result.reset();
    try {
      result = std::make_unique<prepared_entry>();
    } catch (...) {
      return nullptr;  // the committer takes a missing result the same way
    }
    result->prepare_again = true;
  }
  return result;
}

// Small stored entries are claimed a few at a time, so that an archive of
// many tiny files does not cost a lock round for each; any other entry ends
// the claim.
constexpr std::uint32_t max_claimed_together = 16;
constexpr std::uint32_t small_entry_bytes = 64 * 1024;

// Claims the next entries that may be claimed, at most max_claimed_together,
// under the lock; their indexes follow first. The table is read here, a
// slice at a time; a slice that cannot be read stops the claims there, and
// the committer reads it again alone when it gets there.
std::uint32_t claim_entries(pool_state& pool, std::uint32_t& first,
                            std::array<archive_entry, max_claimed_together>& entries) {
  first = pool.next_claim;
  std::uint32_t count = 0;
  while (count < max_claimed_together && may_claim(pool)) {
    table_read read = table_read::failed;
    try {
      read = read_table_entry(*pool.table, pool.next_claim, &entries[count]);
    } catch (...) {
      // No room for the slice: the committer meets it alone.
    }
    if (read != table_read::found) {
      pool.limit = pool.next_claim;
      pool.result_ready.notify_one();  // only the committer waits there
      break;
    }
    ++pool.next_claim;
    // A compressed entry may inflate to 20 MiB however short it is stored,
    // so only stored ones are taken together.
    const archive_entry& claimed = entries[count++];
    if (claimed.compressed != 0 || claimed.stored_length > small_entry_bytes) break;
  }
  return count;
}

void work(pool_state& pool) {
  // Without room to report a fault from, the worker does not start: the
  // others, or the committer alone, do its share.
  if (!install_crash_filter_on_this_thread()) {
    std::lock_guard<std::mutex> lock(pool.mutex);
    --pool.running;
    pool.result_ready.notify_one();
    return;
  }
  std::array<archive_entry, max_claimed_together> entries;
  std::array<std::unique_ptr<prepared_entry>, max_claimed_together> results;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_wanted.wait(lock, [&] { return pool.stopping || may_claim(pool); });
    if (pool.stopping) return;
    std::uint32_t first = 0;
    const std::uint32_t count = claim_entries(pool, first, entries);
    if (count == 0) continue;
    // Workers are woken one at a time, each waking the next while there is
    // more to claim: waking them all for every entry costs more than small
    // entries take to prepare.
    if (may_claim(pool)) pool.work_wanted.notify_one();
    lock.unlock();
    for (std::uint32_t i = 0; i < count; ++i) {
      results[i] = prepare_ahead(*pool.archive, first + i, entries[i]);
    }
    lock.lock();
    bool awaited = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      if (results[i] != nullptr) pool.waiting_bytes += results[i]->held_bytes;
      pool.slots[index % pool.window] = std::move(results[i]);
      pool.filled[index % pool.window] = 1;
      awaited = awaited || index == pool.next_commit;
    }
    if (awaited) pool.result_ready.notify_one();
  }
}

void run_worker(void* pool) { work(*static_cast<pool_state*>(pool)); }

}  // namespace

std::uint32_t commit_with_pool(const archive_file& archive, entry_table& table,
                               std::uint32_t first, unsigned workers, run_state& run) {
  pool_state pool;
  pool.archive = &archive;
  pool.table = &table;
  pool.next_claim = first;
  pool.next_commit = first;
  pool.limit = table.records;
  pool.window = entries_ahead_per_worker * workers;
  // Every result that is ready in a row is taken under one lock, so that
  // small entries do not cost the committer a wait and a wake-up each.
  std::vector<std::unique_ptr<prepared_entry>> batch;
  std::vector<worker_thread> threads;
  try {
    pool.slots.resize(pool.window);
    pool.filled.assign(pool.window, 0);
    batch.reserve(pool.window);
    threads.reserve(workers);
  } catch (...) {
    // No room for the pool itself: the caller goes on alone, as on one
    // processor, where the run needs none of this.
    return first;
  }
  for (unsigned i = 0; i < workers; ++i) {
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      ++pool.running;
    }
    worker_thread thread;
    if (!start_worker_thread(thread, run_worker, &pool, worker_stack_bytes)) {
      // Fewer workers than asked for; none at all leaves the entries to the
      // caller.
      std::lock_guard<std::mutex> lock(pool.mutex);
      --pool.running;
      break;
    }
    threads.push_back(thread);  // reserved: no allocation
  }

  std::uint32_t index = first;
  bool pool_done = threads.empty();
  while (!pool_done) {
    batch.clear();
    {
      std::unique_lock<std::mutex> lock(pool.mutex);
      pool.result_ready.wait(lock, [&] {
        return pool.filled[index % pool.window] != 0 ||
               (pool.next_claim == index && index >= pool.limit) || pool.running == 0;
      });
      for (std::uint32_t next = index; pool.filled[next % pool.window] != 0; ++next) {
        const std::uint32_t slot = next % pool.window;
        std::unique_ptr<prepared_entry> result = std::move(pool.slots[slot]);
        pool.filled[slot] = 0;
        if (result != nullptr) pool.waiting_bytes -= result->held_bytes;
        // An entry to prepare again ends the pool's turn: the caller takes it.
        if (result == nullptr || result->prepare_again) {
          pool_done = true;
          break;
        }
        batch.push_back(std::move(result));
        pool.next_commit = next + 1;
      }
      // Nothing ready and nothing to come: the table ends here, its next
      // slice is unread, or no worker could start.
      if (batch.empty()) pool_done = true;
    }
    if (!batch.empty()) pool.work_wanted.notify_one();
    for (std::unique_ptr<prepared_entry>& result : batch) {
      commit_prepared_entry(run, *result);
      result.reset();
      ++index;
      if (run.ended) break;
    }
    if (run.ended) pool_done = true;
  }

  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.stopping = true;
  }
  pool.work_wanted.notify_all();
  for (worker_thread& thread : threads) join_worker_thread(thread);
  return index;
}
