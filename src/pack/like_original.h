#pragma once
// The original of a --like pack as dunmarrow reads it: its header, table
// and name records, and what its layout asks of an archive laid out like
// it: the alignment of its entries' data and the bytes it holds after
// everything its entries use (a trailer).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"

struct original_entry {
  archive_entry fields;
  std::array<std::uint8_t, entry_unused_size> unused{};  // entry bytes 20..23
  std::string name;                                      // the name record's bytes, all of them
};

// The most alignment of the original's data a copy takes on: past it,
// padding would cost more than any loader's reads could gain.
constexpr std::uint64_t largest_copied_alignment = 64 << 10;

struct original_archive {
  std::uint64_t size = 0;
  std::array<std::uint8_t, header_unused_size> header_unused{};
  std::vector<original_entry> entries;
  // The largest power of two, at most largest_copied_alignment, that divides
  // the data offset of every entry with stored bytes (1 when none has any).
  std::uint64_t data_alignment = 1;
  // Where the bytes after the table, every name record and every entry's
  // stored bytes begin; size when there are none.
  std::uint64_t trailer_offset = 0;
};

// Reads the original open on fd (named path in the lines). A file shorter
// than its header or its table, a name record cut by the end of the file
// and a name longer than dunmarrow takes end the run, naming the entry by
// its index (from 0), as do read errors.
int read_original_archive(const std::string& path, int fd, original_archive* original);

// The stored bytes of the entry that the original holds: stored_length, or
// fewer when the file ends first.
std::uint64_t stored_bytes_held(const original_archive& original, const archive_entry& entry);
