#include "platform/descriptor_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <cerrno>

namespace {

// Descriptors are looked at one by one up to here, the usual soft limit,
// so that the look costs some microseconds; a process that holds many open
// above it, under a limit higher still, is left to the open tried again
// once the files in flight are written (files/output_file.h).
constexpr rlim_t descriptors_looked_at = 1024;

}  // namespace

std::size_t spare_descriptors(std::size_t at_most) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return at_most;
  const rlim_t looked_at =
      limit.rlim_cur < descriptors_looked_at ? limit.rlim_cur : descriptors_looked_at;
  rlim_t open = 0;
  for (rlim_t fd = 0; fd < looked_at; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1 || errno != EBADF) ++open;
  }
  const rlim_t spare = limit.rlim_cur - open;
  return spare < at_most ? static_cast<std::size_t>(spare) : at_most;
}
