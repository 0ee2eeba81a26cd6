#include "platform/memory_limits.h"

// A job object can cap a process's memory too, but the command line's tools
// set no such cap; the pool is sized by the processors alone.
bool memory_is_capped() { return false; }

// The runtime's heap gives large blocks back to the system as it frees them.
void return_large_blocks_at_once() {}
