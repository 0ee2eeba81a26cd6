#pragma once
// The archive's entry table, read a slice at a time so that the table's
// memory stays small whatever the entry count.

#include <cstdint>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_format.h"

// Records per slice: 32 bytes each, a megabyte a slice.
constexpr std::uint32_t table_slice_records = 32 * 1024;

struct entry_table {
  const archive_file* archive = nullptr;
  std::uint32_t records = 0;      // records the file holds wholly (fewer after a short read)
  std::uint32_t slice_first = 0;  // index of the first record in slice
  std::vector<std::uint8_t> slice;
};

// The table of the records that lie wholly within the file, at most
// entry_count of them; nothing is read yet.
entry_table open_entry_table(const archive_file& archive, std::uint32_t entry_count);

enum class table_read {
  found,     // *entry holds the record
  past_end,  // the table has no record at index
  failed,    // reading its slice failed; errno tells why
};

// The record at index, read with the slice that holds it when that slice is
// not the one in memory. A slice that comes up short (the file shrank) ends
// the table after its last whole record.
table_read read_table_entry(entry_table& table, std::uint32_t index, archive_entry* entry);
