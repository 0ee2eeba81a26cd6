#pragma once
// The one way the program starts a thread: each with a small stack of its
// own size and the crash filter installed on it before anything else runs
// there. A thread's stack is address space taken whether it is used or
// not, and the runtime keeps the stacks of ended threads for reuse: with
// the usual 8 MiB each, a few workers would take more of a limited address
// space than the rest of the run needs.

#include <cstddef>

#include <pthread.h>

struct worker_thread {
  pthread_t handle{};
};

// Starts body(argument) on a new thread with a stack of stack_bytes, once
// the crash filter is installed on that thread (util/crash_report.h), so
// that a fault there, a stack overflow included, is reported as on the
// main thread. Returns once the thread runs body, or false when no thread
// can be had or the filter finds no room there: body then never runs and
// the thread is gone. Nothing is thrown.
bool start_worker_thread(worker_thread& thread, void (*body)(void*), void* argument,
                         std::size_t stack_bytes);

// Waits for a started thread to end.
void join_worker_thread(worker_thread& thread);
