#pragma once
// Thin layer over the platform's low-level descriptors. Every function keeps
// the platform's error number (errno) when it fails, so that callers can name
// the system's error text.

#include <cstddef>
#include <cstdint>

// Opens path read-only in binary mode; a descriptor, or -1.
int open_for_reading(const char* path);

// Opens path write-only in binary mode, created if missing and truncated if
// present; a descriptor, or -1. A new file is readable and writable: on
// POSIX mode 0666 less the umask (0644 under 022), on Windows the runtime's
// read and write permission, with the folder deciding who else reads it.
// An existing file keeps its mode.
int create_output_file(const char* path);

// Size of the open file in bytes, or -1.
std::int64_t file_size(int fd);

// Reads up to count bytes at the absolute offset into dest, going on after
// partial reads until count bytes or the end of the file. The number of bytes
// read (fewer at the end of the file), or -1 on a read error.
std::int64_t read_at(int fd, std::uint64_t offset, void* dest, std::size_t count);

// Writes all count bytes; false (errno set) when a write fails or stops short.
bool write_all(int fd, const void* data, std::size_t count);

// Closes the descriptor; false (errno set) when closing fails.
bool close_file(int fd);
