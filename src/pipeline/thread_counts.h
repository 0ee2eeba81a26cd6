#pragma once
// How many threads a program runs beside its own: workers that prepare
// ahead of its loop (pipeline/ordered_pipeline.h) and threads that write its
// files (pipeline/write_behind.h), decided from what the program asks for,
// the processors the process may run on and the caps on its memory, in this
// one place.

// What a program asks for beside its loop: at most most_workers workers,
// and, when it writes files off its loop, as many writing threads.
struct thread_wants {
  unsigned most_workers = 0;
  bool writers = false;
};

struct thread_counts {
  unsigned workers = 0;  // 0: the loop prepares every item itself
  unsigned writers = 0;  // 0: the loop writes every file itself
};

// For a process that may run on `processors` processors, memory_capped
// when a cap on its address space or data size is set: no thread beside
// the loop on one processor or under a cap (the threads' stacks and heaps
// would eat into what a run that fits on one thread needs); else one
// worker per processor, at most wants.most_workers, and when wants.writers
// as many writers as workers (a thread waiting on the disk costs only its
// small stack).
thread_counts thread_counts_for(const thread_wants& wants, unsigned processors, bool memory_capped);

// The same for this process as it runs.
thread_counts thread_counts_for(const thread_wants& wants);
