#include "util/thread_counts.h"

#include <algorithm>

#include "util/memory_limits.h"
#include "util/processor_count.h"

namespace {

// With the address space still (blocks mapped once, no unmapping while
// the workers run), nine workers beat six on both bench shapes, on the
// disk and on a tmpfs, and on a machine loaded by other work; twelve and
// fourteen lose again somewhere: the files' creation in table order, on
// the loop, and the writes are then what the run waits for, and more
// threads only compete for the processors with the writers
// (bench/README.md has the pairs).
constexpr unsigned max_unpack_workers = DUNMARROW_MAX_WORKERS;
// Compressing is all the packer's workers do, with one writer behind them.
constexpr unsigned max_pack_workers = 16;

}  // namespace

unsigned writers_beside(unsigned workers) {
  // A thread waiting on the disk costs only its small stack.
  return workers;
}

thread_counts thread_counts_for(threaded_program program, unsigned processors, bool memory_capped) {
  if (processors < 2 || memory_capped) return {};
  switch (program) {
    case threaded_program::unpacker: {
      const unsigned workers = std::min(processors, max_unpack_workers);
      return {workers, writers_beside(workers)};
    }
    case threaded_program::lister:  // writes nothing
      return {std::min(processors, max_unpack_workers), 0};
    case threaded_program::packer:  // writes on its loop
      return {std::min(processors, max_pack_workers), 0};
  }
  return {};
}

thread_counts thread_counts_for(threaded_program program) {
  return thread_counts_for(program, usable_processor_count(), memory_is_capped());
}
