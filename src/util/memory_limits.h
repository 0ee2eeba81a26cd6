#pragma once
// Caps on the memory the process may take.

// True when the process's address space or data size is capped (ulimit -v,
// ulimit -d). Worker threads take address space of their own (stacks, the
// runtime's per-thread heaps) that no later call can give back, so a run
// that must fit where the one-thread run fits has to do without them.
bool memory_is_capped();
