#pragma once
// The one place that reports how a run goes wrong. A failure that ends the
// run prints one line on standard error and hands status -1 back up to the
// entry point; a warning prints one line and lets the run go on, but the
// run's final status becomes -1 so that nothing is lost without a word.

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

// Prints the printf-style line that ends the run on standard error and
// returns status -1, for the caller to hand back up to the entry point.
int report_run_end(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// report_run_end for a caller that holds the arguments as a va_list.
int report_run_end_v(const char* format, va_list args)
    __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 0)));

// Prints the printf-style line on standard error; the run goes on and its
// final status becomes -1.
void warn(const char* format, ...) __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// The printf-style text as a string, for a line composed now and printed
// later (or by another thread).
std::string format_line(const char* format, ...)
    __attribute__((format(DUNMARROW_PRINTF_FORMAT, 1, 2)));

// 0 while no warning was printed in this run, -1 after one.
int final_status();

// Forgets earlier warnings, for a harness that runs many times in one process.
void reset_run_report();
