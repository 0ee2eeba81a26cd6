#pragma once
// Catching the end of a run inside the test process: while the body runs,
// the run exit throws run_ended instead of leaving the process, and standard
// error is captured.

#include <gtest/gtest.h>

#include <string>

#include "image/library_run_end.h"

struct ended_run {
  bool ended = false;  // the body ended the run
  int status = 0;      // the status it ended with
  std::string err;     // what it printed on standard error
};

template <typename body_type>
ended_run catch_run_end(body_type body) {
  ended_run result;
  set_run_exit([](int status) { throw run_ended{status}; });
  testing::internal::CaptureStderr();
  try {
    body();
  } catch (const run_ended& end) {
    result.ended = true;
    result.status = end.status;
  } catch (...) {
    testing::internal::GetCapturedStderr();
    set_run_exit(nullptr);
    throw;
  }
  result.err = testing::internal::GetCapturedStderr();
  set_run_exit(nullptr);
  return result;
}
