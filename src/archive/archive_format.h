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
// The most data one compressed entry can yield (20 MiB).
constexpr std::uint32_t max_inflated_size = 0x1400000;
// The parts of the layout the reader does not interpret, and the length word
// in front of every name.
constexpr std::size_t header_unused_size = 20;   // header bytes 0..19
constexpr std::size_t entry_unused_offset = 20;  // entry bytes 20..23
constexpr std::size_t entry_unused_size = 4;
constexpr std::size_t entry_count_offset = 20;  // the header's last word
constexpr std::size_t name_length_size = 4;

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

// Encodes the entry count into bytes 20..23 of a 24-byte header, leaving
// bytes 0..19 as the caller put them.
void store_archive_header(std::uint8_t* bytes, const archive_header& header);

// Encodes the record's fields into its 32 bytes, leaving bytes 20..23 as
// the caller put them.
void store_archive_entry(std::uint8_t* bytes, const archive_entry& entry);
