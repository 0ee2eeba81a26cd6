#include "image/library_run_end.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "files/output_file.h"

namespace {

void default_run_exit(int status) {
  std::fflush(stdout);
  std::exit(status);
}

run_exit_fn current_run_exit = default_run_exit;

}  // namespace

void end_run(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_run_end_v(format, args);
  va_end(args);
  leave_run(status_failed);
}

void leave_run(int status) {
  current_run_exit(status);
  // A run exit that returns would let the caller go on with a failed state.
  std::abort();
}

void write_output_file(const std::string& path, std::initializer_list<byte_span> parts) {
  // The library's writers know of no archive being read.
  if (put_output_file(path, std::span<const byte_span>(parts.begin(), parts.size()), kept_files{},
                      output_role::named_file, path) != status_ok) {
    leave_run(status_failed);
  }
}

void set_run_exit(run_exit_fn exit_fn) {
  current_run_exit = exit_fn != nullptr ? exit_fn : default_run_exit;
}
