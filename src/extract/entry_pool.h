#pragma once
// Entries prepared ahead of the run's loop on worker threads and handed to
// it in table order. Each entry the workers prepare holds one charge of the
// pool's memory budget (pipeline/memory_budget.h), taken as preparing allocates
// and kept until the last of its files is written: a worker waits for room
// beside what the others hold, and the entry the loop needs next goes
// beyond the budget once nothing of an earlier entry is held. Once started,
// the pool reads the entry table itself: the loop reaches the table only
// through take_entry. Whoever reads the table reads it through entry_at.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/entry_table.h"
#include "extract/entry_result.h"
#include "pipeline/memory_budget.h"

// What the entries prepared and not yet written may hold at once: the
// bytes written into their blocks; bench/README.md gives the peak it keeps
// the run under.
constexpr std::size_t pool_memory_budget = 240u << 20;

struct entry_pool;
struct entry_pool_deleter {
  void operator()(entry_pool* pool) const;  // stops the workers, joins them, drops what is left
};
using entry_pool_ptr = std::unique_ptr<entry_pool, entry_pool_deleter>;

// Starts up to `workers` workers (pipeline/thread_counts.h decides how many) preparing the entries
// of table ahead of the loop, from entry 0 on. Null when not one worker could start or the pool's
// own memory could not be had: the loop then goes on alone.
entry_pool_ptr start_entry_pool(const archive_file& archive, entry_table& table, unsigned workers);

// What take_entry hands the loop, each kind with what it holds.
struct prepared_entry {  // a worker prepared it
  entry_result result;
  shared_charge charge;  // what the result holds, until its files are written
};
struct entry_to_prepare {  // the loop prepares record itself
  archive_entry record;
  shared_charge charge;  // with a pool, the charge to prepare it with
};
struct table_ended {};   // the table has no entry at this index
struct table_unread {};  // the table's slice could not be read; errno tells why
using handed_entry = std::variant<prepared_entry, entry_to_prepare, table_ended, table_unread>;

// The record at index (entry_to_prepare), the table's end there, or its
// slice unread, errno telling why: the one reading of the table, for the
// workers' claims, for take_entry when nothing will come from them and for
// the loop while no pool runs. It touches the table alone, never a pool.
// Throws when the slice finds no room.
handed_entry entry_at(entry_table& table, std::uint32_t index);

// Entry index, once every entry before it has been taken and committed. A
// worker that met an allocation failure there leaves the entry to the loop
// (entry_to_prepare) with every worker idle and every result prepared beyond it
// dropped, so that the loop prepares it as the one-thread run would, with
// nothing else in flight; the workers go on at the next call. The same
// happens when no worker is left to prepare it. An entry for the loop to
// prepare carries a charge of the budget, which as the loop's entry never
// waits, since every file before it is written when the loop prepares.
handed_entry take_entry(entry_pool& pool, std::uint32_t index);
