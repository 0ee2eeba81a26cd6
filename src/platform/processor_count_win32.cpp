#include "platform/processor_count.h"

#include <windows.h>

// The process mask covers the processors of the process's group (up to
// 64); that is where its threads run unless they are moved on purpose.
unsigned usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  int count = __builtin_popcountll(static_cast<unsigned long long>(process_mask));
  return count > 0 ? static_cast<unsigned>(count) : 1;
}
