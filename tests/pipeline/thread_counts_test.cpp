// Which threads each program runs beside its loop, from the processors it
// may run on and the caps on its memory.

#include "pipeline/thread_counts.h"

#include <gtest/gtest.h>

#include "extract/extract.h"
#include "pack/pack.h"

namespace {

TEST(ThreadCounts, EachProgramsWorkersAndWriters) {
  // The unpacker and lister rows are written in terms of this build setting, so they follow it
  // when it changes, though the two-processor row needs it to be at least 2. The packer rows
  // ignore it: 12 and 16 must hold whatever it is.
  constexpr unsigned most = DUNMARROW_MAX_WORKERS;
  struct row {
    const char* fault;  // what a count that fails the row does wrong
    thread_wants program;
    unsigned processors;
    // A cap outweighs the processors: with 8 of them, a capped row still expects {0, 0}.
    bool capped;
    thread_counts counts;
  };
  // Counts read {workers, writers}; the unpacker on two uncapped processors gets two of each.
  const row rows[] = {
      {"threads on one processor, where the loop alone is the plain run",
       unpacker_threads,
       1,
       false,
       {0, 0}},
      {"threads under a memory cap, whose stacks a run that fits alone would lack",
       unpacker_threads,
       8,
       true,
       {0, 0}},
      {"the packer threaded under a memory cap", packer_threads, 8, true, {0, 0}},
      {"the lister threaded on one processor", lister_threads, 1, false, {0, 0}},
      {"more workers than processors on two", unpacker_threads, 2, false, {2, 2}},
      {"the unpacker beyond its maximum", unpacker_threads, 64, false, {most, most}},
      {"the lister given writing threads, though it writes nothing",
       lister_threads,
       4,
       false,
       {4 < most ? 4 : most, 0}},
      {"the packer held to the unpacker's maximum or given writers",
       packer_threads,
       12,
       false,
       {12, 0}},
      {"the packer beyond its sixteen", packer_threads, 64, false, {16, 0}},
  };
  for (const row& r : rows) {
    // Both checks below are non-fatal, so one run shows every failing row, each labelled with its
    // fault.
    SCOPED_TRACE(r.fault);
    const thread_counts counts = thread_counts_for(r.program, r.processors, r.capped);
    EXPECT_EQ(counts.workers, r.counts.workers);
    EXPECT_EQ(counts.writers, r.counts.writers);
  }
}

}  // namespace
