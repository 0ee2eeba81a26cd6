/*
 * Reads the header, then serves table records by index from one cached slice. open_entry_table
 * only works out how many whole records the file size can back; read_table_entry loads a slice
 * when the index falls outside the cached one, and lowers table.records if the file proves
 * shorter. The table keeps a pointer to the archive, which must outlive it.
 */
#include "archive/entry_table.h"

#include <algorithm>

#include "files/file_io.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"

header_read read_archive_header(const archive_file& archive, std::uint8_t* bytes) {
  const std::int64_t got = read_at(archive.fd, 0, bytes, archive_header_size);
  if (got < 0) return header_read::failed;
  return static_cast<std::uint64_t>(got) < archive_header_size ? header_read::cut_short
                                                               : header_read::found;
}

std::string header_cut_line(const char* path) {
  return format_line("%s: not an archive: shorter than its %zu-byte header\n",
                     printable_name(path).c_str(), archive_header_size);
}

std::string table_cut_line(const char* path, std::uint32_t held, std::uint32_t count) {
  return format_line("%s: the archive ends inside its entry table: %u of %u entries are there\n",
                     printable_name(path).c_str(), held, count);
}

entry_table open_entry_table(const archive_file& archive, std::uint32_t entry_count) {
  entry_table table;
  table.archive = &archive;
  // A device or a /proc file can deliver a header while its size says 0;
  // then nothing backs a table.
  std::uint64_t records_held = archive.size > archive_header_size
                                   ? (archive.size - archive_header_size) / archive_entry_size
                                   : 0;
  // A 100-byte file has 76 bytes behind its header, so it backs 2 records even if the header
  // claims 1000.
  table.records = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry_count, records_held));
  return table;
}

table_read read_table_entry(entry_table& table, std::uint32_t index, archive_entry* entry) {
  if (index >= table.records) return table_read::past_end;
  const std::size_t in_slice = table.slice.size() / archive_entry_size;
  // The first test keeps the subtraction from wrapping; an empty slice makes in_slice 0, which
  // forces a load.
  if (index < table.slice_first || index - table.slice_first >= in_slice) {
    // Slices start at multiples of table_slice_records: index 40000 loads from record 32768, so a
    // walk in order reads each slice once.
    const std::uint32_t first = index - index % table_slice_records;
    const std::uint32_t count = std::min(table_slice_records, table.records - first);
    table.slice.resize(std::size_t{count} * archive_entry_size);
    table.slice_first = first;
    const std::uint64_t offset = archive_header_size + std::uint64_t{first} * archive_entry_size;
    std::int64_t got = read_at(table.archive->fd, offset, table.slice.data(), table.slice.size());
    if (got < 0) {
      // Emptied so that the next call reads again instead of serving a buffer that was never
      // filled.
      table.slice.clear();
      return table_read::failed;
    }
    const auto whole =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(got) / archive_entry_size);
    if (whole < count) {
      // With 10 whole records read from 32768, records becomes 32778: index 32770 is still found,
      // 32780 is past the end, now and in later calls.
      table.records = first + whole;
      table.slice.resize(std::size_t{whole} * archive_entry_size);
      if (index >= table.records) return table_read::past_end;
    }
  }
  *entry = parse_archive_entry(table_record_bytes(table, index));
  return table_read::found;
}

const std::uint8_t* table_record_bytes(const entry_table& table, std::uint32_t index) {
  return table.slice.data() + std::size_t{index - table.slice_first} * archive_entry_size;
}
