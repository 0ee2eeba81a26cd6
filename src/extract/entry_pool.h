#pragma once
// Entries prepared ahead of the run's loop on worker threads and handed to
// it in table order. A worker claims an entry only when what the entry will
// hold fits in the pool's memory budget beside everything claimed and not
// yet committed or still waiting to be written; the entry the loop needs
// next goes beyond the budget too, once nothing else is charged. Once started,
// the pool reads the entry table itself: the loop reaches the table only
// through take_entry.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "extract/archive_file.h"
#include "extract/archive_format.h"
#include "extract/entry_result.h"
#include "extract/entry_table.h"

// What the entries claimed and not yet committed (or not yet written) may
// hold: an entry is charged the most that preparing it may hold
// (most_held_for, extract/prepare_entry.h) when it is claimed, and what its
// result holds once it is prepared. The charge is the most an entry may
// hold, mostly far more than it does, so the budget sits well below the
// peak it must keep the run under (bench/README.md gives both).
constexpr std::size_t pool_memory_budget = 240u << 20;

struct entry_pool;
struct entry_pool_stopper {
  void operator()(entry_pool* pool) const;  // stops the workers, joins them, drops what is left
};
using entry_pool_ptr = std::unique_ptr<entry_pool, entry_pool_stopper>;

// The number of workers for this run: one per processor the process may run
// on, at most max_pool_workers; 0 on one processor, where the loop prepares
// every entry itself, and 0 under a cap on memory, which the workers' own
// stacks and heaps would eat into.
unsigned pool_worker_count();

// Starts up to `workers` workers preparing the entries of table ahead of
// the loop, from entry 0 on. Null when not one worker could start or the
// pool's own memory could not be had: the loop then goes on alone.
entry_pool_ptr start_entry_pool(const archive_file& archive, entry_table& table, unsigned workers);

// What take_entry hands the loop, each kind with what it holds.
struct prepared_entry {  // a worker prepared it
  entry_result result;
  std::size_t charge = 0;  // what the result is charged while it is committed
};
struct entry_to_prepare {  // the loop prepares record itself
  archive_entry record;
};
struct table_ended {};   // the table has no entry at this index
struct table_unread {};  // the table's slice could not be read; errno tells why
using handed_entry = std::variant<prepared_entry, entry_to_prepare, table_ended, table_unread>;

// Entry index, once every entry before it has been taken and committed. A
// worker that met an allocation failure there leaves the entry to the loop
// (entry_to_prepare) with every worker idle and every result prepared beyond it
// dropped, so that the loop prepares it as the one-thread run would, with
// nothing else in flight; the workers go on at the next call. The same
// happens when no worker is left to prepare it.
handed_entry take_entry(entry_pool& pool, std::uint32_t index);

// The charge of the entry just taken, handed out: it stays charged until
// the last copy of what this returns is let go of (on any thread), rather
// than until the next take_entry, so that bytes handed to the writing
// threads count against the budget until they are written.
std::shared_ptr<const void> charge_until_released(entry_pool& pool, std::size_t charge);
