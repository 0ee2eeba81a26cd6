#pragma once
// The one place that reports how a run goes wrong. A failure that ends the
// run prints one line on standard error and leaves with status -1; a warning
// prints one line and lets the run go on, but the run's final status becomes
// -1 so that nothing is lost without a word.

#include <cstdarg>
#include <string>

// The printf flavour the compiler checks formats against; the build sets it
// for runtimes whose printf family is checked under another name.
#ifndef DUNMARROW_PRINTF_FORMAT
#define DUNMARROW_PRINTF_FORMAT printf
#endif

constexpr int status_ok = 0;
constexpr int status_failed = -1;
constexpr int status_crashed = -2;

// Prints the printf-style line on standard error and ends the run with
// status -1 through the installed run exit (see set_run_exit). For callers
// that cannot hand a status back; the program's own path reports with
// report_run_end and returns the status instead.
[[noreturn]] void end_run(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// Prints the printf-style line that ends the run on standard error and
// returns status -1, for the caller to hand back up to the entry point.
int report_run_end(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// Leaves the process through the installed run exit with the status of a
// run whose last line report_run_end has already printed.
[[noreturn]] void leave_run(int status);

// Prints the printf-style line on standard error; the run goes on and its
// final status becomes -1.
void warn(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// The printf-style text as a string, for a line composed now and printed
// later (or by another thread).
std::string format_line(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// 0 while no warning was printed in this run, -1 after one.
int final_status();

// Forgets earlier warnings, for a harness that runs many times in one process.
void reset_run_report();

// How an ended run leaves the process. The default flushes standard output
// (the unswizzle diagnostic goes there) and exits with the status. A test or
// fuzz harness installs one that throws instead; it must not return. Passing
// nullptr restores the default.
using run_exit_fn = void (*)(int status);
void set_run_exit(run_exit_fn exit_fn);

// Thrown by a harness's run exit so that it can catch the end of a run.
struct run_ended {
  int status;
};
