#pragma once
// What the packer's command-line tests share: the unpacker and the packer
// run as a user runs them, and the table records and names of an archive
// they wrote, read straight from its bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive_builder.h"
#include "names/byte_order.h"
#include "program_runner.h"

// The table's records; none when the archive is too short for its header.
inline std::vector<archive_entry> records_of(const bytes& archive) {
  std::vector<archive_entry> records;
  if (archive.size() < archive_header_size) return records;
  const std::uint32_t count = parse_archive_header(archive.data()).entry_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    records.push_back(
        parse_archive_entry(archive.data() + archive_header_size + i * archive_entry_size));
  }
  return records;
}

// Every entry's stored name, in table order.
inline std::vector<std::string> names_of(const bytes& archive) {
  std::vector<std::string> names;
  for (const archive_entry& record : records_of(archive)) {
    const std::uint32_t length = load_le32(archive.data() + record.name_offset);
    const auto* name = archive.data() + record.name_offset + name_length_size;
    names.emplace_back(name, name + length);
  }
  return names;
}

// The unpacker run on archive in folder, made first with the folders its
// entries lie in.
inline run_result unpack(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         const std::vector<std::string>& folders) {
  std::filesystem::create_directories(folder);
  for (const std::string& sub : folders) std::filesystem::create_directories(folder / sub);
  return run_program({program_under_test(), archive.string()}, folder);
}

inline run_result pack(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                       const run_options& options = {}) {
  std::vector<std::string> argv{packer_under_test()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, cwd, options);
}
