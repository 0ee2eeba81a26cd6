#pragma once
// The example archive, as examples/make_example_archive writes it, for the
// command-line suites (DUNMARROW_EXAMPLE_MAKER names the generator).

#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"

// Writes folder/example.dat and returns its path; a failed generator fails
// the test.
inline std::filesystem::path example_archive(const std::filesystem::path& folder) {
  const std::filesystem::path archive = folder / "example.dat";
  const run_result made = run_program({DUNMARROW_EXAMPLE_MAKER, archive.string()}, folder);
  EXPECT_EQ(made.exit_status, 0) << made.err;
  return archive;
}
