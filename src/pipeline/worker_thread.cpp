#include "pipeline/worker_thread.h"

#include <condition_variable>
#include <mutex>

#include "run_end/crash_report.h"

namespace {

// On the starting thread's stack: the new thread reads body and argument,
// tells whether it may run, and touches the record no more.
struct start_record {
  void (*body)(void*) = nullptr;
  void* argument = nullptr;
  std::mutex mutex;
  std::condition_variable answered;
  bool told = false;
  bool filtered = false;
};

void* run_body(void* raw) {
  auto& start = *static_cast<start_record*>(raw);
  void (*const body)(void*) = start.body;
  void* const argument = start.argument;
  // Without room to report a fault from, the thread does not run.
  const bool filtered = install_crash_filter_on_this_thread();
  {
    std::lock_guard<std::mutex> lock(start.mutex);
    start.told = true;
    start.filtered = filtered;
    start.answered.notify_one();
  }
  if (filtered) body(argument);
  return nullptr;
}

}  // namespace

bool start_worker_thread(worker_thread& thread, void (*body)(void*), void* argument,
                         std::size_t stack_bytes) {
  start_record start;
  start.body = body;
  start.argument = argument;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  const bool started = pthread_create(&thread.handle, &attributes, run_body, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  bool filtered = false;
  {
    std::unique_lock<std::mutex> lock(start.mutex);
    start.answered.wait(lock, [&] { return start.told; });
    filtered = start.filtered;
  }
  if (!filtered) join_worker_thread(thread);
  return filtered;
}

void join_worker_thread(worker_thread& thread) { pthread_join(thread.handle, nullptr); }

void join_worker_threads(std::vector<worker_thread>& threads) {
  for (worker_thread& thread : threads) join_worker_thread(thread);
  threads.clear();
}
