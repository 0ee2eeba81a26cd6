// The trace's records and their file (bench/trace/run_trace.h).
#include "run_trace.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Collects timed events from several threads in one preallocated array and writes them out as text
// when the process exits. Each call to trace claims its own slot with an atomic increment, so no
// lock is needed; the log's destructor does the writing and does not wait for threads, which must
// have finished by then.
struct record {
  std::int64_t nanoseconds;
  std::uint64_t value;
  std::uint32_t index;
  std::uint16_t event;
  std::uint16_t thread;
};

// At 24 bytes a record, 4194304 records take 96 MiB.
constexpr std::size_t capacity = 1u << 22;

struct trace_log {
  std::unique_ptr<record[]> records{new record[capacity]};
  std::atomic<std::size_t> used{0};
  std::atomic<std::uint16_t> threads{0};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  ~trace_log() {
    const char* path = std::getenv("DUNMARROW_TRACE");
    if (path == nullptr) return;
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return;
    // The counter runs on past the array's end, since trace increments before its bounds check:
    // 4194310 claims still give 4194304 records.
    std::size_t n = std::min(used.load(), capacity);
    std::fprintf(out, "# nanoseconds thread event index value\n");
    for (std::size_t i = 0; i < n; ++i) {
      const record& r = records[i];
      std::fprintf(out, "%lld %u %u %u %llu\n", static_cast<long long>(r.nanoseconds), r.thread,
                   r.event, r.index, static_cast<unsigned long long>(r.value));
    }
    std::fclose(out);
  }
};

// Built on the first trace call, which sets time zero; a run without one writes no file.
trace_log& log_of_run() {
  static trace_log log;
  return log;
}

}  // namespace

void trace(trace_event event, std::uint32_t index, std::uint64_t value) {
  trace_log& log = log_of_run();
  thread_local const std::uint16_t thread = log.threads.fetch_add(1);
  // Relaxed order suffices to hand out distinct slots. The clock is read afterwards, so
  // neighbouring records can be slightly out of time order.
  std::size_t at = log.used.fetch_add(1, std::memory_order_relaxed);
  if (at >= capacity) return;
  log.records[at] = {std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - log.start)
                         .count(),
                     value, index, static_cast<std::uint16_t>(event), thread};
}

// A running total for the calling thread; subtract two readings from the same thread to cost a
// step.
std::uint64_t trace_thread_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<std::uint64_t>(usage.ru_minflt);
}
