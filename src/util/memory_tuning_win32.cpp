#include "util/memory_tuning.h"

// The Windows heap already maps large blocks on their own and gives them
// back when they are freed.
void give_back_large_blocks() {}

// A job object can cap a process's memory too, but the command line's tools
// set no such cap; the pool is sized by the processors alone.
bool memory_is_capped() { return false; }
