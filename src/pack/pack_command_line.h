#pragma once
// dunmarrow-pack's command line: options first or anywhere before "--",
// then OUTPUT and one PATH or more.

#include <string>
#include <vector>

enum class pack_action { pack, help, version };

struct pack_request {
  pack_action action = pack_action::pack;
  std::string output;
  bool like_given = false;
  std::string like;  // --like ORIGINAL, when like_given
  int level = 6;     // --level, 0 to 9
  bool write_back =
      true;  // off with --no-write-back: edited texture copies stay out of their containers
  bool opaque = false;  // --opaque: a picture opaque throughout makes its texture opaque
  std::vector<std::string> paths;
};

// The usage line, as printed for a wrong command line and atop --help.
extern const char* const pack_usage_line;

// The text --help prints on standard output.
extern const char* const pack_help_text;

// Reads argv into request: --help and --version anywhere (the first one
// given wins), --level N or --level=N, --like ORIGINAL or --like=ORIGINAL
// (the last one given wins), --no-write-back, --opaque, "--" ending the options. A mistake prints
// its one line on standard error and returns -1; else 0.
int read_pack_command_line(int argc, char** argv, pack_request* request);
