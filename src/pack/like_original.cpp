/*
 * Reads an archive's header, then its table entry by entry with each name record, gathering two
 * layout figures on the way: the furthest byte in use and the data offsets or-ed together. The
 * trailer's start and the data alignment are worked out from them after the loop. A failure prints
 * its line and returns at once, so the result may then be partly filled.
 */
#include "pack/like_original.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_file.h"
#include "archive/entry_table.h"
#include "archive/name_record.h"
#include "files/file_io.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"

namespace {

// Call this before anything else can change errno, which must still be that of the failed read.
int read_failed(const std::string& path) {
  return report_run_end("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(errno));
}

// Stops at UINT64_MAX, since a wrapped sum would come out small and lose to used_end in the
// std::max calls below.
std::uint64_t end_of(std::uint64_t offset, std::uint64_t length) {
  return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
}

}  // namespace

std::uint64_t stored_bytes_held(const original_archive& original, const archive_entry& entry) {
  return bytes_held(original.size, entry.data_offset, entry.stored_length);
}

int read_original_archive(const std::string& path, int fd, original_archive* original) {
  const std::int64_t size = file_size(fd);
  if (size < 0) return read_failed(path);
  original->size = static_cast<std::uint64_t>(size);
  const archive_file archive{path.c_str(), fd, original->size};

  std::uint8_t header[archive_header_size] = {};
  const header_read header_got = read_archive_header(archive, header);
  if (header_got == header_read::failed) return read_failed(path);
  if (header_got == header_read::cut_short) {
    return report_run_end("%s", header_cut_line(path.c_str()).c_str());
  }
  std::memcpy(original->header_unused.data(), header, header_unused_size);
  const std::uint32_t count = parse_archive_header(header).entry_count;
  entry_table table = open_entry_table(archive, count);
  // Checked before the reserve below, so that a count larger than the file's table cannot size the
  // vector.
  if (table.records < count) {
    return report_run_end("%s", table_cut_line(path.c_str(), table.records, count).c_str());
  }

  // Starts right after the table, so an archive without entries has its trailer there.
  std::uint64_t used_end = archive_header_size + std::uint64_t{count} * archive_entry_size;
  std::uint64_t offsets_seen = 0;  // every data offset of an entry with data, or-ed
  bool any_data = false;
  original->entries.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    original_entry entry;
    switch (read_table_entry(table, index, &entry.fields)) {
      case table_read::found:
        break;
      case table_read::past_end:
        return report_run_end("%s", table_cut_line(path.c_str(), table.records, count).c_str());
      case table_read::failed:
        return read_failed(path);
    }
    std::memcpy(entry.unused.data(), table_record_bytes(table, index) + entry_unused_offset,
                entry_unused_size);
    std::uint32_t name_length = 0;
    switch (read_name_record(archive, entry.fields, &entry.name, &name_length)) {
      case name_read::whole:
        break;
      case name_read::cut_short:
        return report_run_end("%s: the archive ends inside the name of entry %u\n",
                              printable_name(path.c_str()).c_str(), index);
      case name_read::too_long:
        return report_run_end("%s: entry %u: name of %u bytes is longer than %u\n",
                              printable_name(path.c_str()).c_str(), index, name_length,
                              max_name_length);
      case name_read::failed:
        return read_failed(path);
    }
    used_end = std::max(
        used_end, end_of(entry.fields.name_offset, name_length_size + std::uint64_t{name_length}));
    // An entry without stored bytes uses nothing at its data offset, so that offset must not move
    // used_end or lower the alignment.
    if (entry.fields.stored_length > 0) {
      used_end = std::max(used_end, end_of(entry.fields.data_offset, entry.fields.stored_length));
      offsets_seen |= entry.fields.data_offset;
      any_data = true;
    }
    original->entries.push_back(std::move(entry));
  }
  // Entries may claim bytes past the end of the file; the cap then leaves an empty trailer.
  original->trailer_offset = std::min(used_end, original->size);
  original->data_alignment = any_data ? largest_copied_alignment : 1;
  // A power of two divides every offset exactly when it divides their or: 0x1800 and 0x3000 give
  // 0x3800, so halving from 65536 stops at 2048.
  while (original->data_alignment > 1 && offsets_seen % original->data_alignment != 0) {
    original->data_alignment /= 2;
  }
  return status_ok;
}
