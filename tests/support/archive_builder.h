#pragma once
// Writes archives for tests, the example and the benchmark: either from a
// list of entries (the builder lays out names and data), or record by record
// with raw offsets for damaged and hostile archives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using bytes = std::vector<std::uint8_t>;

enum class packing { stored, zlib, gzip };

struct entry_layout {
  std::string name;
  bytes data;  // the entry's data before packing
  packing pack = packing::stored;
  int level = 6;  // zlib/gzip compression level
};

// A table record exactly as it is stored; offsets are absolute.
struct entry_record {
  std::uint64_t data_offset = 0;
  std::uint64_t compressed = 0;
  std::uint32_t stored_length = 0;
  std::uint32_t spare = 0;  // bytes 20..23, not interpreted by the reader
  std::uint64_t name_offset = 0;
};

// zlib- or gzip-wrapped deflate stream of data at the given level.
bytes compress_bytes(const bytes& data, packing pack, int level = 6);

// A deflate stream of data made by zlib with deflateInit2's window_bits
// (15: zlib wrapper, 15 + 16: gzip, -15: raw deflate), level and strategy
// (zlib's Z_DEFAULT_STRATEGY, Z_FIXED, ... values).
bytes deflate_bytes(const bytes& data, int window_bits, int level, int strategy = 0);

// The archive file for these entries: header, table, then each entry's name
// record followed by its stored bytes.
bytes build_archive(const std::vector<entry_layout>& entries);

// Where the bytes after a table of entry_count records begin.
constexpr std::uint64_t tail_offset(std::uint32_t entry_count) {
  return 24 + 32 * static_cast<std::uint64_t>(entry_count);
}

// An archive made of a header declaring entry_count, the given records and
// the tail bytes placed right after them. header_spare fills bytes 0..19.
bytes encode_archive(std::uint32_t entry_count, const std::vector<entry_record>& records,
                     const bytes& tail, std::uint8_t header_spare = 0);

// A name record: the 4-byte length followed by the name's bytes.
bytes name_record(std::string_view name);

// Text as bytes.
bytes to_bytes(std::string_view text);

// Appends b to a.
void append(bytes& a, const bytes& b);
