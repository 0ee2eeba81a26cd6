/*
 * Turns header and record bytes into structs and back, one field at a time at fixed offsets, so
 * struct padding never reaches the file. No function checks a length: the caller must supply the
 * full 24 or 32 bytes.
 */
#include "archive/archive_format.h"

#include "names/byte_order.h"

archive_header parse_archive_header(const std::uint8_t* bytes) {
  archive_header header;
  header.entry_count = load_le32(bytes + entry_count_offset);
  return header;
}

archive_entry parse_archive_entry(const std::uint8_t* bytes) {
  archive_entry entry;
  entry.data_offset = load_le64(bytes + 0);
  // The whole 64-bit word is kept, since a bit set only in its upper half also marks a compressed
  // entry.
  entry.compressed = load_le64(bytes + 8);
  entry.stored_length = load_le32(bytes + 16);
  entry.name_offset = load_le64(bytes + 24);
  return entry;
}

void store_archive_header(std::uint8_t* bytes, const archive_header& header) {
  store_le32(bytes + entry_count_offset, header.entry_count);
}

void store_archive_entry(std::uint8_t* bytes, const archive_entry& entry) {
  store_le64(bytes + 0, entry.data_offset);
  store_le64(bytes + 8, entry.compressed);
  store_le32(bytes + 16, entry.stored_length);
  store_le64(bytes + 24, entry.name_offset);
}
