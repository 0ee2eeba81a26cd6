#pragma once
// How many processors the program may use at once.

// The number of processors this process may run on (its affinity mask), at least 1.
unsigned usable_processor_count();
