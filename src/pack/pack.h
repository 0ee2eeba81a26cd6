#pragma once
// dunmarrow-pack's run: the command line, the files chosen, the archive
// written.

// Runs dunmarrow-pack with its command line; prints every problem as one
// line on standard error and returns 0 when every file was packed and no
// line was printed, else -1.
int run_packer(int argc, char** argv);
