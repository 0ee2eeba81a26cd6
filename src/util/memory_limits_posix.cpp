#include "util/memory_limits.h"

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <initializer_list>

bool memory_is_capped() {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

// glibc's threshold for taking a block from the system rises to the size of
// every such block freed (up to 32 MiB), after which large blocks come from
// the threads' own heaps and stay there when freed; a fixed threshold keeps
// them out. At 8 MiB it takes the pictures and the large stored entries, and
// leaves the many smaller blocks to the heaps: at 1 MiB the run held as
// little (190 against 196 MiB) but faulted in 15% more pages. Other C
// libraries are left as they are.
void return_large_blocks_at_once() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
#endif
}
