#include "util/memory_limits.h"

#include <sys/resource.h>

#include <initializer_list>

bool memory_is_capped() {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}
