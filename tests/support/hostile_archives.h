#pragma once
// The bad-input suite: hostile and damaged archives, each with the one
// outcome the program must give it. The command-line suite runs every row
// (tests/extract/hostile_archive_cli_test.cpp) and the fuzz corpus
// generator turns every row into a seed, so a row added here is both tested
// and fuzzed from.

#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"

struct hostile_archive {
  std::string id{};     // short and file-name safe: names the seed file
  std::string fault{};  // what the archive attacks or what is damaged in it
  bytes archive{};
  std::vector<std::string> folders{};  // made in the output folder before the run
  int exit_status = 0;                 // 0 or 255
  std::string err{};  // standard error exactly; "ARCHIVE" stands for the archive's path
  std::string out{};  // standard output exactly
  std::map<std::string, bytes> files{};  // exactly the files left in the output folder
  // Standard error of the Windows program where its system words the
  // error differently; empty when it is err.
  std::string windows_err{};
};

// Every row of the suite.
std::vector<hostile_archive> hostile_archives();
