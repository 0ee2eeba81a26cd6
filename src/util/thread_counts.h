#pragma once
// How many threads each program runs beside its own: workers that prepare
// ahead of its loop (util/ordered_pipeline.h) and threads that write its
// files (util/write_behind.h), decided from the processors the process may
// run on and the caps on its memory, in this one place.

// The most workers the unpacker and the lister run; bench/worker_counts.sh
// builds other counts through this macro and pairs them with this one.
#ifndef DUNMARROW_MAX_WORKERS
#define DUNMARROW_MAX_WORKERS 9
#endif

enum class threaded_program { unpacker, lister, packer };

struct thread_counts {
  unsigned workers = 0;  // 0: the loop prepares every item itself
  unsigned writers = 0;  // 0: the loop writes every file itself
};

// For a process that may run on `processors` processors, memory_capped
// when a cap on its address space or data size is set: no thread beside
// the loop on one processor or under a cap (the threads' stacks and heaps
// would eat into what a run that fits on one thread needs); else one
// worker per processor, at most the program's maximum, and for the
// unpacker as many writers as workers.
thread_counts thread_counts_for(threaded_program program, unsigned processors, bool memory_capped);

// The same for this process as it runs.
thread_counts thread_counts_for(threaded_program program);

// The unpacker's writers beside a given number of workers.
unsigned writers_beside(unsigned workers);
