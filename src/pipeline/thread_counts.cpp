/*
 * Decides the thread counts from plain values, which the shorter overload reads from the running
 * process.
 */
#include "pipeline/thread_counts.h"

#include <algorithm>

#include "platform/memory_limits.h"
#include "platform/processor_count.h"

thread_counts thread_counts_for(const thread_wants& wants, unsigned processors,
                                bool memory_capped) {
  if (processors < 2 || memory_capped) return {};
  // With 8 processors and most_workers 4 this gives 4.
  const unsigned workers = std::min(processors, wants.most_workers);
  return {workers, wants.writers ? workers : 0};
}

thread_counts thread_counts_for(const thread_wants& wants) {
  return thread_counts_for(wants, usable_processor_count(), memory_is_capped());
}
