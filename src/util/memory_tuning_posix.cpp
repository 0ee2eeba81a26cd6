#include "util/memory_tuning.h"

#include <sys/resource.h>

#include <initializer_list>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void give_back_large_blocks() {
#if defined(__GLIBC__)
  // A fixed threshold also ends glibc's sliding one, which would rise to
  // the size of the first large block freed and keep every later one.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

bool memory_is_capped() {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}
