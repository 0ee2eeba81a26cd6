#include "platform/memory_limits.h"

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
// them out. 8 MiB sends the inflation blocks not kept for reuse, the
// pictures and the large stored entries to the system, whose pages go back
// the moment they are freed, and leaves the many small blocks to the heaps,
// which reuse their pages without faulting them in again; a lower threshold
// trades those faults for little less memory. Other C libraries are left as
// they are.
void return_large_blocks_at_once() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
#endif
}
