#pragma once
// dunmarrow-pack's run: the command line, the files chosen, the archive
// written.

#include "pipeline/thread_counts.h"

// The packer's threads: compressing is all its workers do, with one writer
// behind them, on its loop.
inline constexpr thread_wants packer_threads{16, false};

// Runs dunmarrow-pack with its command line; prints every problem as one
// line on standard error and returns 0 when every file was packed and no
// line was printed, else -1.
int run_packer(int argc, char** argv);
