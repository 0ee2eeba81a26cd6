#pragma once
// Entries prepared ahead on a pool of worker threads and committed by the
// calling thread, strictly in table order. The pool holds back when the
// results waiting to be committed hold too much memory or are too many; the
// entry the committer waits for is always let through.

#include <cstdint>

#include "extract/entry_effects.h"
#include "extract/entry_table.h"

// Prepares the entries from index first on with `workers` threads and
// commits them in order until the run ends (run.ended), the table is done,
// an entry has to be prepared again alone, or the table's next slice cannot
// be read. Returns the index of the first entry not committed: the caller
// handles that one alone, as the sequential run would, and may then call
// again from the next. Every worker is joined before it returns, and the
// results prepared beyond that entry are dropped, unapplied.
std::uint32_t commit_with_pool(const archive_file& archive, entry_table& table,
                               std::uint32_t first, unsigned workers, run_state& run);
