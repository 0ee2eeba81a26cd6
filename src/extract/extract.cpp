#include "extract/extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/archive_format.h"
#include "extract/entry_buffer.h"
#include "extract/inflate.h"
#include "texture/convert_texture.h"
#include "util/byte_order.h"
#include "util/file_io.h"
#include "util/output_file.h"
#include "util/path_safety.h"
#include "util/run_report.h"

namespace {

struct archive_file {
  const char* path;
  int fd;
  std::uint64_t size;
};

// Closes the archive however the run ends, including through a harness's
// run exit that throws.
struct descriptor_closer {
  int fd;
  ~descriptor_closer() {
    if (fd >= 0) close_file(fd);
  }
};

// Reads what the archive holds of [offset, offset + count); a read error
// (not the end of the file) ends the run.
std::uint32_t read_archive(const archive_file& archive, std::uint64_t offset, void* dest,
                           std::uint32_t count) {
  std::int64_t got = read_at(archive.fd, offset, dest, count);
  if (got < 0) end_run("Could not read %s (%s)\n", archive.path, std::strerror(errno));
  return static_cast<std::uint32_t>(got);
}

// The number of bytes the file holds from offset on, at most count, so that
// no block is ever sized by a length the archive cannot back.
std::uint32_t bytes_held(const archive_file& archive, std::uint64_t offset, std::uint32_t count) {
  if (offset >= archive.size) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, archive.size - offset));
}

bool begins_with_phyr(const entry_buffer& data) {
  return data.length >= 4 && std::memcmp(data.bytes.get(), "PHYR", 4) == 0;
}

void extract_entry(const archive_file& archive, std::uint32_t index, const archive_entry& entry) {
  bool cut_short = false;

  std::uint8_t length_field[4] = {};
  std::uint32_t name_length = 0;
  if (read_archive(archive, entry.name_offset, length_field, 4) == 4) {
    name_length = load_le32(length_field);
  } else {
    cut_short = true;
  }
  if (name_length > max_name_length) {
    warn("Skipping entry %u: name of %u bytes is longer than %u\n", index, name_length,
         max_name_length);
    return;
  }

  std::string name;
  if (name_length > 0) {
    char name_bytes[max_name_length] = {};
    std::uint32_t got = 0;
    if (entry.name_offset <= UINT64_MAX - 4) {
      got = read_archive(archive, entry.name_offset + 4, name_bytes, name_length);
    }
    if (got < name_length) cut_short = true;
    name.assign(name_bytes, got);
  }
  const char* path = name.c_str();  // the path opened ends at the first NUL

  if (cut_short && *path == '\0') {
    warn("Skipping entry %u: the archive ends inside its name\n", index);
    return;
  }
  if (!path_stays_inside(name)) {
    warn("Skipping %s: path leaves the current directory\n", path);
    return;
  }

  entry_buffer data;
  std::uint32_t held = bytes_held(archive, entry.data_offset, entry.stored_length);
  data.bytes = allocate_block(held);
  data.length = held == 0 ? 0 : read_archive(archive, entry.data_offset, data.bytes.get(), held);
  if (data.length < entry.stored_length) cut_short = true;

  inflate_check check;
  inflate_outcome outcome = inflate_outcome::complete;
  // A cut entry gets one warning, for the cut: the inflation's trouble
  // follows from it.
  auto warn_about_inflation = [&] {
    if (!cut_short && outcome == inflate_outcome::damaged) {
      warn("%s: compressed data damaged or incomplete\n", path);
    } else if (!cut_short && outcome == inflate_outcome::cut_at_limit) {
      warn("%s: inflated data cut at %u bytes\n", path, max_inflated_size);
    }
  };
  if (entry.compressed != 0) {
    outcome = inflate_buffer_early(data, check);
    warn_about_inflation();
  }
  if (cut_short) warn("%s: the archive ends inside this entry\n", path);

  // The fast inflater's check runs on while the file is written. Should it
  // refuse that reading (only a stream made to tell inflaters apart does),
  // zlib's result takes its place, warning and file alike, before anything
  // else looks at the data.
  write_output_file(name, {{data.bytes.get(), data.length}});
  if (!confirm_inflation(data, check, outcome)) {
    warn_about_inflation();
    write_output_file(name, {{data.bytes.get(), data.length}});
  }

  if (begins_with_phyr(data)) convert_texture(data.bytes.get(), data.length, name);
}

}  // namespace

int extract_archive(const char* archive_path) {
  reset_run_report();
  archive_file archive{archive_path, open_for_reading(archive_path), 0};
  if (archive.fd < 0) end_run("Could not open %s (%s)\n", archive_path, std::strerror(errno));
  descriptor_closer closer{archive.fd};
  std::int64_t size = file_size(archive.fd);
  if (size < 0) end_run("Could not read %s (%s)\n", archive_path, std::strerror(errno));
  archive.size = static_cast<std::uint64_t>(size);

  std::uint8_t header_bytes[archive_header_size] = {};
  if (read_archive(archive, 0, header_bytes, archive_header_size) < archive_header_size) {
    warn("%s: not an archive: shorter than its %zu-byte header\n", archive_path,
         archive_header_size);
    return final_status();
  }
  archive_header header = parse_archive_header(header_bytes);

  // Only records that lie wholly within the file are handled; a count the
  // file cannot back never sizes the table.
  // A device or a /proc file can deliver a header while its size says 0;
  // then nothing backs a table.
  std::uint64_t records_held =
      archive.size > archive_header_size ? (archive.size - archive_header_size) / archive_entry_size
                                         : 0;
  std::uint32_t records = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(header.entry_count, records_held));
  if (records < header.entry_count) {
    warn("%s: the archive ends inside its entry table: %u of %u entries are there\n",
         archive_path, records, header.entry_count);
  }
  std::vector<std::uint8_t> table(static_cast<std::size_t>(records) * archive_entry_size);
  if (!table.empty()) {
    std::int64_t got = read_at(archive.fd, archive_header_size, table.data(), table.size());
    if (got < 0) end_run("Could not read %s (%s)\n", archive_path, std::strerror(errno));
    records = static_cast<std::uint32_t>(static_cast<std::uint64_t>(got) / archive_entry_size);
  }

  for (std::uint32_t index = 0; index < records; ++index) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{index} * archive_entry_size);
    extract_entry(archive, index, entry);
  }
  return final_status();
}

int run_extraction(int argc, char** argv) {
  if (argc != 2) {
    const char* invoked_as = argc > 0 && argv[0] != nullptr ? argv[0] : "dunmarrow";
    std::fprintf(stderr, "dunmarrow v1.0, coded by tolliver\n\n");
    std::fprintf(stderr, "usage: %s <input.dat>\n", invoked_as);
    return status_failed;
  }
  return extract_archive(argv[1]);
}
