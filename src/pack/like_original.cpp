#include "pack/like_original.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/byte_order.h"
#include "util/file_io.h"
#include "util/printable_name.h"
#include "util/run_report.h"

namespace {

// Table records read at once.
constexpr std::uint32_t table_slice = 32 * 1024;

int read_failed(const std::string& path) {
  return report_run_end("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(errno));
}

int table_cut(const std::string& path, std::uint64_t held, std::uint32_t count) {
  return report_run_end(
      "%s: the archive ends inside its entry table: %llu of %u entries are there\n",
      printable_name(path.c_str()).c_str(), static_cast<unsigned long long>(held), count);
}

std::uint64_t end_of(std::uint64_t offset, std::uint64_t length) {
  return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
}

}  // namespace

std::uint64_t stored_bytes_held(const original_archive& original, const archive_entry& entry) {
  if (entry.data_offset >= original.size) return 0;
  return std::min<std::uint64_t>(entry.stored_length, original.size - entry.data_offset);
}

int read_original_archive(const std::string& path, int fd, original_archive* original) {
  const std::int64_t size = file_size(fd);
  if (size < 0) return read_failed(path);
  original->size = static_cast<std::uint64_t>(size);

  std::uint8_t header[archive_header_size];
  const std::int64_t got = read_at(fd, 0, header, sizeof header);
  if (got < 0) return read_failed(path);
  if (got < static_cast<std::int64_t>(sizeof header)) {
    return report_run_end("%s: not an archive: shorter than its %zu-byte header\n",
                          printable_name(path.c_str()).c_str(), archive_header_size);
  }
  std::memcpy(original->header_unused.data(), header, header_unused_size);
  const std::uint32_t count = parse_archive_header(header).entry_count;
  const std::uint64_t held = (original->size - archive_header_size) / archive_entry_size;
  if (held < count) return table_cut(path, held, count);

  std::uint64_t used_end = archive_header_size + std::uint64_t{count} * archive_entry_size;
  std::uint64_t offsets_seen = 0;  // every data offset of an entry with data, or-ed
  bool any_data = false;
  original->entries.reserve(count);
  std::vector<std::uint8_t> slice;
  for (std::uint32_t first = 0; first < count; first += table_slice) {
    const std::uint32_t records = std::min(table_slice, count - first);
    slice.resize(static_cast<std::size_t>(records) * archive_entry_size);
    const std::int64_t slice_got =
        read_at(fd, archive_header_size + std::uint64_t{first} * archive_entry_size, slice.data(),
                slice.size());
    if (slice_got < 0) return read_failed(path);
    if (static_cast<std::size_t>(slice_got) < slice.size()) {
      return table_cut(path, first + static_cast<std::uint64_t>(slice_got) / archive_entry_size,
                       count);
    }
    for (std::uint32_t k = 0; k < records; ++k) {
      const std::uint32_t index = first + k;
      const std::uint8_t* record = slice.data() + std::size_t{k} * archive_entry_size;
      original_entry entry;
      entry.fields = parse_archive_entry(record);
      std::memcpy(entry.unused.data(), record + entry_unused_offset, entry_unused_size);
      std::uint8_t length_bytes[name_length_size];
      const std::int64_t length_got =
          read_at(fd, entry.fields.name_offset, length_bytes, sizeof length_bytes);
      if (length_got < 0) return read_failed(path);
      if (length_got != static_cast<std::int64_t>(sizeof length_bytes)) {
        return report_run_end("%s: the archive ends inside the name of entry %u\n",
                              printable_name(path.c_str()).c_str(), index);
      }
      const std::uint32_t name_length = load_le32(length_bytes);
      if (name_length > max_name_length) {
        return report_run_end("%s: entry %u: name of %u bytes is longer than %u\n",
                              printable_name(path.c_str()).c_str(), index, name_length,
                              max_name_length);
      }
      entry.name.resize(name_length);
      const std::int64_t name_got =
          read_at(fd, entry.fields.name_offset + name_length_size, entry.name.data(), name_length);
      if (name_got < 0) return read_failed(path);
      if (name_got != static_cast<std::int64_t>(name_length)) {
        return report_run_end("%s: the archive ends inside the name of entry %u\n",
                              printable_name(path.c_str()).c_str(), index);
      }
      used_end = std::max(used_end, end_of(entry.fields.name_offset,
                                           name_length_size + std::uint64_t{name_length}));
      if (entry.fields.stored_length > 0) {
        used_end = std::max(used_end, end_of(entry.fields.data_offset, entry.fields.stored_length));
        offsets_seen |= entry.fields.data_offset;
        any_data = true;
      }
      original->entries.push_back(std::move(entry));
    }
  }
  original->trailer_offset = std::min(used_end, original->size);
  original->data_alignment = any_data ? largest_kept_alignment : 1;
  while (original->data_alignment > 1 && offsets_seen % original->data_alignment != 0) {
    original->data_alignment /= 2;
  }
  return status_ok;
}
