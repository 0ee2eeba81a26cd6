#pragma once
// How the heap hands back large blocks, for a run whose threads allocate
// and free them side by side.

// From now on, blocks of a megabyte or more are given back to the system
// when freed, instead of being kept for reuse by the thread's own heap.
// With several threads each keeping its freed 20 MiB inflation blocks and
// pictures, the memory a run holds would grow far beyond what it uses at
// any moment. Costs the page faults of fresh memory for every such block,
// so a one-thread run, which reuses its one block, does without.
void give_back_large_blocks();

// True when the process's address space or data size is capped (ulimit -v,
// ulimit -d). Worker threads take address space of their own (stacks, the
// runtime's per-thread heaps) that no later call can give back, so a run
// that must fit where the one-thread run fits has to do without them.
bool memory_is_capped();
