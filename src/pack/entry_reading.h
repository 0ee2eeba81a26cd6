#pragma once
// Reading an entry's bytes from its file while the packer prepares it or
// puts a texture copy into it, and the lines that end the run when that
// fails.

#include <cstddef>
#include <cstdint>
#include <string>

// The line that ends the run when the memory for name's data (the file's,
// or OUTPUT's for the archive itself) cannot be had:
// "Could not pack NAME (out of memory)".
std::string out_of_memory_line(const std::string& name);

// Reads length bytes of the file at offset, which must be all there are
// from offset on when final is set: a shorter or (final) longer file is the
// failure line "NAME: the file changed size while it was read". An empty
// string when all went well.
std::string read_entry_part(int fd, const std::string& path, std::uint64_t offset,
                            std::uint8_t* dest, std::size_t length, bool final);
