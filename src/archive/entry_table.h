#pragma once
// The archive's header and its entry table, the table read a slice at a
// time so that its memory stays small whatever the entry count, and the
// lines said of a file that cuts either short.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_format.h"

enum class header_read {
  found,      // bytes holds the header
  cut_short,  // the file is shorter than a header
  failed,     // the read failed; errno tells why
};

// Reads the archive's archive_header_size bytes of header into bytes.
header_read read_archive_header(const archive_file& archive, std::uint8_t* bytes);

// "PATH: not an archive: shorter than its 24-byte header", PATH printable.
std::string header_cut_line(const char* path);

// "PATH: the archive ends inside its entry table: HELD of COUNT entries are
// there", PATH printable.
std::string table_cut_line(const char* path, std::uint32_t held, std::uint32_t count);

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

// The archive_entry_size bytes of the record at index, as the file holds
// them; only after read_table_entry found that record, and until the table
// is read again.
const std::uint8_t* table_record_bytes(const entry_table& table, std::uint32_t index);
