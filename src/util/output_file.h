#pragma once
// The one door to the disk for everything the program writes: entry files,
// DDS files and bitmaps alike, in a few write calls each.

#include <cstdint>
#include <span>
#include <string>

#include "util/composed_file.h"
#include "util/file_io.h"

// What a file is to the run, for the line that refuses it.
enum class output_role {
  entry_file,    // an entry's own file: "Skipping %s: it is the archive being unpacked\n"
  texture_file,  // a converted texture: "Skipping texture of %s: it is the archive being
                 // unpacked\n"
};

// Creates or empties the file named by path (up to its first NUL byte),
// writes the parts in order and closes it (util/file_io.h says what stands
// at the name and what becomes of it). When the name reaches archive, the
// file being read, nothing is opened or changed: the role's warning names
// name (up to its first NUL byte), the run goes on and its final status
// becomes -1. Returns 0 then and when the file is written, or reports the
// line that ends the run and returns -1: "Could not open %s (%s)\n" when
// the file cannot be created, "Could not write %s (%s)\n" for a failed or
// short write or a failed close. Whatever was written stays. The path is
// not judged. A caller that knows of no archive passes an identity that is
// not known.
int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const file_identity& archive, output_role role, const std::string& name);
