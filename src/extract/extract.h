#pragma once
// The whole run: the command line, the archive and the entry loop.

#include "extract/list_output.h"
#include "pipeline/thread_counts.h"

// The most workers the unpacker and the lister run; bench/worker_counts.sh
// builds other counts through this macro and pairs them with this one.
// With the address space still (blocks mapped once, no unmapping while
// the workers run), nine workers beat six on both bench shapes, on the
// disk and on a tmpfs, and on a machine loaded by other work; twelve and
// fourteen lose again somewhere: the files' creation in table order, on
// the loop, and the writes are then what the run waits for, and more
// threads only compete for the processors with the writers
// (bench/README.md has the pairs).
#ifndef DUNMARROW_MAX_WORKERS
#define DUNMARROW_MAX_WORKERS 9
#endif

// The unpacker's threads: workers, and as many writing threads.
inline constexpr thread_wants unpacker_threads{DUNMARROW_MAX_WORKERS, true};
// The lister's: workers alone, as it writes nothing.
inline constexpr thread_wants lister_threads{DUNMARROW_MAX_WORKERS, false};

// Unpacks the archive named by the one argument into the current folder and
// returns the exit status: 0 when every entry was written, -1 for a wrong
// argument count, after a warning, or after the line that ended the run
// early. Nothing here leaves the process: the status comes back up to the
// entry point (only the crash report ends the process itself). Entries are
// prepared ahead by a pool of workers sized by the processors the process
// may run on (unpacker_threads, pipeline/thread_counts.h), or one after
// another on one.
int run_extraction(int argc, char** argv);

// What a run does with the files it would write.
enum class run_mode {
  unpack,  // creates and writes them
  list,    // puts each one's path into the list instead (extract/list_output.h)
};

// The companion command's run (extract/list_command.cpp): its options,
// then as run_extraction, but in run_mode::list: the same preparation,
// warnings and status, nothing created or changed, and no unswizzle
// diagnostic (it would mix with the list).
int run_listing(int argc, char** argv);

// Unpacks (or lists, as listing asks: extract/list_output.h) the archive
// at archive_path in the current folder with the given number of workers
// (0: none, every entry prepared by the loop); the status as for
// run_extraction. The result is the same whatever the number, which the
// harnesses that hold the pool against the one-thread run rely on.
int extract_archive(const char* archive_path, unsigned workers, run_mode mode = run_mode::unpack,
                    const list_options& listing = {});

// The lister's run of extract_archive, in run_mode::list with as many
// workers as an unpack on this machine takes.
int list_archive(const char* archive_path, const list_options& listing);
