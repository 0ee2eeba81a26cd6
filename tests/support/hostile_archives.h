#pragma once
// The bad-input suite: hostile and damaged archives, each with the one
// outcome the program must give it. The command-line suite runs every row
// (tests/extract/hostile_archive_cli_test.cpp) and the fuzz corpus
// generator turns every row into a seed, so a row added here is both tested
// and fuzzed from.
//
// Hostile inputs tested before this table existed keep their places:
// tests/extract/extract_cli_test.cpp (absolute names, ".." with / and \, a
// NUL before an unsafe tail, name lengths 0 and 1025, archives cut in the
// header, table, name and data, an entry count and a stored length far
// beyond the file, offsets whose sum passes 2^64, shared data, damaged,
// truncated and over-long streams, gzip with a bad checksum);
// tests/texture/texture_cli_test.cpp (a texture name that leaves the
// folder only once ".phyre" is removed); the texture and image unit tests
// (tag search limits, the ARGB8 size test, DDS bodies past the buffer,
// bitmaps with negative and huge sizes, palette counts above 256, cut
// pixel data).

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
