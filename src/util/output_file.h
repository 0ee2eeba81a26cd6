#pragma once
// The one door to the disk for everything the program writes: entry files,
// DDS files and bitmaps alike. It judges whether a name may be written,
// reports a refusal, and writes a file in a few write calls.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "util/file_io.h"

using byte_span = std::span<const std::uint8_t>;

// True when path (up to its first NUL byte) stays inside the current folder
// (util/path_safety.h). Otherwise prints the warning refusal_format, whose
// one %s is refusal_name up to its first NUL byte, and returns false; the
// run goes on and its final status becomes -1.
bool output_path_allowed(const std::string& path, const char* refusal_format,
                         const std::string& refusal_name);

// What a written file is to the run: it picks the warning given when the
// file would be the archive being read.
enum class output_role {
  entry_file,        // an entry's own file: "Skipping %s: it is the archive being unpacked\n"
  entry_file_again,  // the same file written once more with other bytes: its skip was told
  texture_file,      // a converted texture: "Skipping texture of %s: it is the archive being
                     // unpacked\n"
};

// Creates or empties the file named by path (up to its first NUL byte),
// writes the parts in order and closes it (util/file_io.h says what stands
// at the name and what becomes of it). When the name reaches archive, the
// file being read, nothing is opened or changed: the role's warning names
// warning_name (up to its first NUL byte), the run goes on and its final
// status becomes -1. Returns 0 then and when the file is written, or
// reports the line that ends the run and returns -1: "Could not open %s
// (%s)\n" when the file cannot be created, "Could not write %s (%s)\n" for
// a failed or short write or a failed close. Whatever was written stays.
// The path is not judged.
int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const file_identity& archive, output_role role,
                    const std::string& warning_name);

// put_output_file for callers that know of no archive and cannot hand a
// status back: a failure ends the run through the run exit
// (util/run_report.h).
void write_output_file(const std::string& path, std::initializer_list<byte_span> parts);
