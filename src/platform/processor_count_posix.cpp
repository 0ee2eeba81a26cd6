#include "platform/processor_count.h"

#include <sched.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>

// The fixed cpu_set_t holds 1024 processors; a bigger machine makes
// sched_getaffinity fail with EINVAL for it. The set is sized from the
// processors configured, and grown while the kernel still asks for more.
unsigned usable_processor_count() {
  long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  int size = configured > 1024 ? static_cast<int>(configured) : 1024;
  for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return 1;
    std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    if (::sched_getaffinity(0, bytes, set) == 0) {
      int count = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return 1;
  }
  return 1;
}
