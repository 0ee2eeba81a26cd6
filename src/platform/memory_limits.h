#pragma once
// Caps on the memory the process may take.

// True when the process's address space or data size is capped (ulimit -v,
// ulimit -d). Worker threads take address space of their own (stacks, the
// runtime's per-thread heaps) that no later call can give back, so a run
// that must fit where the one-thread run fits has to do without them.
bool memory_is_capped();

// From here on, heap blocks of 8 MiB or more are taken from the system
// when they are allocated and given back when they are freed. Threads keep
// heaps of their own, and a block freed by one thread into another's heap
// otherwise stays in memory there: with several threads allocating large
// blocks and one freeing them, a run would hold far more than it uses. A
// no-op where the runtime's heap does not keep such blocks.
void return_large_blocks_at_once();
