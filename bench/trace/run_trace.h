#pragma once
// A timing trace of one run, built into the program only for the benchmark
// (-DDUNMARROW_TRACE=ON): each hook records a time stamp, the thread, an
// entry's index and a number, into a fixed array; at exit the records go
// to the file named by DUNMARROW_TRACE, one line each, for
// bench/trace/trace_report.awk. Without the option the hooks are nothing.

#include <cstdint>

enum class trace_event : std::uint16_t {
  claim,             // a worker took the entry (value: its stored length)
  prepare_begin,     // a worker began preparing it
  prepare_end,       //   ... and was done (value: the bytes the result holds)
  read_begin,        // the entry's stored bytes read from the archive
  read_end,
  inflate_begin,     // inflated into the 20 MiB block
  inflate_end,       //   (value: minor page faults of the thread meanwhile)
  walk_begin,        // the fast path's check
  walk_end,
  texture_begin,     // the texture converted
  texture_end,       //   (value: minor page faults meanwhile)
  worker_wait_begin, // a worker found nothing it may claim (value: 1 window full,
  worker_wait_end,   //   2 memory budget, 3 end of the table)
  commit_wait_begin, // the committer waits for the entry
  commit_wait_end,
  commit_begin,      // the committer applies its effects (writes its files)
  commit_end,
  free_begin,        // the committer frees the entry's result
  free_end,
};

#ifdef DUNMARROW_TRACE
void trace(trace_event event, std::uint32_t index, std::uint64_t value = 0);
// Minor page faults of the calling thread so far.
std::uint64_t trace_thread_faults();
#else
inline void trace(trace_event, std::uint32_t, std::uint64_t = 0) {}
inline std::uint64_t trace_thread_faults() { return 0; }
#endif
