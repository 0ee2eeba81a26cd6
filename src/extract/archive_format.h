#pragma once
// The archive's layout: a 24-byte header whose last word is the entry count,
// then a table of 32-byte entry records, then name records and stored bytes
// anywhere in the file at the absolute offsets the records give. All
// integers are little-endian.

#include <cstddef>
#include <cstdint>

constexpr std::size_t archive_header_size = 24;
constexpr std::size_t archive_entry_size = 32;
constexpr std::uint32_t max_name_length = 1024;

struct archive_header {
  std::uint32_t entry_count = 0;  // bytes 0..19 are not interpreted
};

struct archive_entry {
  std::uint64_t data_offset = 0;
  std::uint64_t compressed = 0;  // any bit set: the stored bytes are a zlib or gzip stream
  std::uint32_t stored_length = 0;
  std::uint64_t name_offset = 0;  // bytes 20..23 are not interpreted
};

// Decodes the header from its 24 bytes.
archive_header parse_archive_header(const std::uint8_t* bytes);

// Decodes one table record from its 32 bytes.
archive_entry parse_archive_entry(const std::uint8_t* bytes);
