/*
 * Lays out an archive as a 24-byte header, a table of 32-byte records and a tail, with its
 * integers stored little-endian. build_archive grows the tail entry by entry, noting the absolute
 * offset of each name and its data, and encode_archive then writes the header and table in front.
 * encode_archive takes count and records as given, so they need not match each other or the tail.
 */
#include "archive_builder.h"

#include <zlib.h>
#include <stdexcept>

#include "test_byte_order.h"

bytes deflate_bytes(const bytes& data, int window_bits, int level, int strategy) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call must take the whole stream, hence the buffer sized by deflateBound.
  // deflateEnd runs before the result is checked, so a throw leaks no zlib state.
  int result = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  out.resize(stream.total_out);
  return out;
}

bytes compress_bytes(const bytes& data, packing pack, int level) {
  if (pack == packing::stored) return data;
  return deflate_bytes(data, pack == packing::gzip ? 15 + 16 : 15, level);
}

bytes name_record(std::string_view name) {
  bytes record(4 + name.size());
  store_le32(record.data(), static_cast<std::uint32_t>(name.size()));
  for (std::size_t i = 0; i < name.size(); ++i) record[4 + i] = static_cast<std::uint8_t>(name[i]);
  return record;
}

bytes to_bytes(std::string_view text) { return bytes(text.begin(), text.end()); }

void append(bytes& a, const bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

bytes encode_archive(std::uint32_t entry_count, const std::vector<entry_record>& records,
                     const bytes& tail, std::uint8_t header_spare) {
  bytes out(24 + 32 * records.size());
  for (int i = 0; i < 20; ++i) out[i] = header_spare;
  store_le32(out.data() + 20, entry_count);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::uint8_t* r = out.data() + 24 + 32 * i;
    store_le64(r + 0, records[i].data_offset);
    store_le64(r + 8, records[i].compressed);
    store_le32(r + 16, records[i].stored_length);
    store_le32(r + 20, records[i].spare);
    store_le64(r + 24, records[i].name_offset);
  }
  append(out, tail);
  return out;
}

bytes build_archive(const std::vector<entry_layout>& entries) {
  auto count = static_cast<std::uint32_t>(entries.size());
  std::vector<entry_record> records;
  bytes tail;
  for (const entry_layout& entry : entries) {
    entry_record record;
    // The table's size depends only on the count, so offsets are final at once: two entries start
    // the tail at 24 + 64 = 88, and a 5-byte first name puts its data at 88 + 4 + 5 = 97.
    record.name_offset = tail_offset(count) + tail.size();
    append(tail, name_record(entry.name));
    bytes stored = compress_bytes(entry.data, entry.pack, entry.level);
    record.data_offset = tail_offset(count) + tail.size();
    record.stored_length = static_cast<std::uint32_t>(stored.size());
    // zlib and gzip share the value 1, so the record does not tell them apart.
    record.compressed = entry.pack == packing::stored ? 0 : 1;
    append(tail, stored);
    records.push_back(record);
  }
  return encode_archive(count, records, tail);
}
