#pragma once
// The one way the program starts a thread: each with a small stack of its
// own size and the crash filter installed on it before anything else runs
// there. A thread's stack is address space taken whether it is used or
// not, and the runtime keeps the stacks of ended threads for reuse: with
// the usual 8 MiB each, a few workers would take more of a limited address
// space than the rest of the run needs.

#include <cstddef>
#include <vector>

#include <pthread.h>

struct worker_thread {
  pthread_t handle{};
};

// Starts body(argument) on a new thread with a stack of stack_bytes, once
// the crash filter is installed on that thread (run_end/crash_report.h), so
// that a fault there, a stack overflow included, is reported as on the
// main thread. Returns once the thread runs body, or false when no thread
// can be had or the filter finds no room there: body then never runs and
// the thread is gone. Nothing is thrown.
bool start_worker_thread(worker_thread& thread, void (*body)(void*), void* argument,
                         std::size_t stack_bytes);

// Waits for a started thread to end.
void join_worker_thread(worker_thread& thread);

// Starts up to count threads into threads, thread i running
// body(argument_of(i)), and returns how many started. threads must have
// room reserved for count, so that nothing is allocated; the first thread
// that cannot start ends the starting, and those started do its share.
template <class argument_for>
unsigned start_worker_threads(std::vector<worker_thread>& threads, unsigned count,
                              void (*body)(void*), argument_for argument_of,
                              std::size_t stack_bytes) {
  for (unsigned i = 0; i < count; ++i) {
    worker_thread thread;
    if (!start_worker_thread(thread, body, argument_of(i), stack_bytes)) break;
    threads.push_back(thread);
  }
  return static_cast<unsigned>(threads.size());
}

// Waits for every thread started to end, and forgets them.
void join_worker_threads(std::vector<worker_thread>& threads);
