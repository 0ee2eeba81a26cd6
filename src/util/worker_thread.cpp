/*
 * Runs a plain function on a new pthread, passing it and its argument through a heap record that
 * changes owner once the thread starts.
 */
#include "util/worker_thread.h"

#include <new>

namespace {

struct start_record {
  void (*body)(void*);
  void* argument;
};

void* run_body(void* raw) {
  // Copied out first, so the record can be freed before the body runs, however long that takes.
  const start_record start = *static_cast<start_record*>(raw);
  delete static_cast<start_record*>(raw);
  start.body(start.argument);
  return nullptr;
}

}  // namespace

bool start_worker_thread(worker_thread& thread, void (*body)(void*), void* argument,
                         std::size_t stack_bytes) {
  auto* start = new (std::nothrow) start_record{body, argument};
  if (start == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  pthread_attr_setstacksize(&attributes, stack_bytes);
  const bool started = pthread_create(&thread.handle, &attributes, run_body, start) == 0;
  pthread_attr_destroy(&attributes);
  // No thread took the record over; after a successful start run_body frees it.
  if (!started) delete start;
  return started;
}

void join_worker_thread(worker_thread& thread) { pthread_join(thread.handle, nullptr); }
