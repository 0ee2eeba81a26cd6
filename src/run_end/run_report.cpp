#include "run_end/run_report.h"

#include <cstdio>

namespace {

bool warned = false;

// Every line of the report goes out this way: standard error, at once.
void print_line(const char* format, va_list args) {
  std::vfprintf(stderr, format, args);
  std::fflush(stderr);
}

}  // namespace

int report_run_end(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_run_end_v(format, args);
  va_end(args);
  return status_failed;
}

int report_run_end_v(const char* format, va_list args) {
  print_line(format, args);
  return status_failed;
}

void warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_line(format, args);
  va_end(args);
  warned = true;
}

std::string format_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  return line;
}

int final_status() { return warned ? status_failed : status_ok; }

void reset_run_report() { warned = false; }
