#pragma once
// The whole run: the command line, the archive and the entry loop.

// Unpacks the archive named by the one argument into the current folder and
// returns the exit status: 0 when every entry was written, -1 for a wrong
// argument count, after a warning, or after the line that ended the run
// early. Nothing here leaves the process: the status comes back up to the
// entry point (only the crash report ends the process itself).
int run_extraction(int argc, char** argv);

// Unpacks the archive at archive_path into the current folder; the status
// as for run_extraction. Entries are prepared by a pool of workers sized by
// the processors the process may run on, or one after another on one.
int extract_archive(const char* archive_path);

// extract_archive with the given number of workers (0: no pool), for the
// harnesses that hold the pool against the one-processor run. The result
// is the same whatever the number.
int extract_archive_with_workers(const char* archive_path, unsigned workers);
