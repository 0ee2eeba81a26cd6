#pragma once
// Writing one output file in a few write calls, for entry files, DDS files
// and bitmaps alike.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

// Creates or truncates the file named by path (up to its first NUL byte),
// writes the parts in order and closes it. A file that cannot be created ends
// the run with "Could not open %s (%s)\n"; a failed or short write or a failed
// close ends it with "Could not write %s (%s)\n". Whatever was written stays.
void write_output_file(const std::string& path,
                       std::initializer_list<std::span<const std::uint8_t>> parts);
