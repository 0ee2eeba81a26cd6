#pragma once
// How the image library's path-taking functions end a run. write_image,
// write_bitmap and read_bitmap take a path and end the run themselves when
// it fails, as callers of such a library expect; they alone use what is
// here. The program's own path composes its files and hands statuses back
// instead (run_end/run_report.h, files/output_file.h).

#include <initializer_list>
#include <string>

#include "files/composed_file.h"
#include "run_end/run_report.h"

// Prints the printf-style line that ends the run (through report_run_end)
// and leaves through the installed run exit with status -1.
[[noreturn]] void end_run(const char* format, ...)
    __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// Leaves through the installed run exit with the status of a run whose
// last line has already been printed.
[[noreturn]] void leave_run(int status);

// put_output_file for the library's writers: a failure ends the run.
void write_output_file(const std::string& path, std::initializer_list<byte_span> parts);

// How an ended run leaves the process. The default flushes standard output
// and exits with the status. A test or fuzz harness installs one that
// throws instead; it must not return. Passing nullptr restores the default.
using run_exit_fn = void (*)(int status);
void set_run_exit(run_exit_fn exit_fn);

// Thrown by a harness's run exit so that it can catch the end of a run.
struct run_ended {
  int status;
};
