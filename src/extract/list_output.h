#pragma once
// The lister's standard output: the paths an unpack would write, or the
// folders it needs, each ended as the options ask, every write checked.

#include <string>
#include <unordered_set>

#include "extract/entry_result.h"

// How dunmarrow-list prints its list.
struct list_options {
  bool null_ended = false;    // -0: each path ends with a NUL byte, its bytes raw
  bool folders_only = false;  // --folders: the folders the unpack needs
  bool long_form = false;     // --long: each path with its size, holding and texture
};

// The list of one run: its options and the folders already printed.
struct list_output {
  list_options options;
  std::unordered_set<std::string> folders_printed;
};

// Puts path (up to its first NUL byte), a file the unpack would write,
// into the list: the path itself or, with folders_only, each of its
// folders not printed before, parents first, with empty and "."
// components left out and the platform's separator between the rest.
// Ended by a newline, its control bytes shown by printable_name, or by a
// NUL, raw. False once the run has ended: for a path that can never be a
// file (never_a_file_error), with the line an unpack gives for it, "Could
// not open %s (%s)\n"; for a failed write, with "Could not write the list
// (%s)\n", or with no line when the reader has gone (EPIPE).
bool list_path(list_output& list, const std::string& path);

// Puts the file into the list: as list_path, or with long_form (and not
// folders_only) one line of fields: the size the unpack writes, how the
// entry is held ("stored", "zlib" or "gzip", or "copy" for a converted
// texture) and its stored size, the texture ("DXT1 256x256", "ARGB8 64x64
// swizzled"), then the path and, for a copy, "from CONTAINER". Plain, the
// fields are aligned in columns, "-" for one that is empty, and names show
// their control bytes escaped; null_ended, they are ended by tabs, empty
// where there is nothing, the container before the path, which comes last,
// and the line ends in a NUL, its names raw.
bool list_file(list_output& list, const file_to_write& file);

// Flushes the list: 0, or -1 after the line (or the silence) of a failed
// write as for list_path.
int finish_list();
