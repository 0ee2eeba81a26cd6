#pragma once
// The one door to the disk for everything the program writes: entry files,
// DDS files and bitmaps alike, in a few write calls each.

#include <cstdint>
#include <span>
#include <string>

#include "util/composed_file.h"

// What a file is to the run, for the line that refuses it.
enum class output_role {
  entry_file,    // an entry's own file, named by the entry
  texture_file,  // a converted texture, named after its entry
};

// Creates or truncates the file named by path (up to its first NUL byte),
// writes the parts in order and closes it. Returns 0, or reports the line
// that ends the run and returns -1: "Could not open %s (%s)\n" when the file
// cannot be created, "Could not write %s (%s)\n" for a failed or short write
// or a failed close. Whatever was written stays. The path is not judged.
int put_output_file(const std::string& path, std::span<const byte_span> parts);
