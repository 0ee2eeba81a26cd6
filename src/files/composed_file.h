#pragma once
// src/files: opening, reading and writing files, and the one door to the disk for output.

// A file composed before anything is opened: its bytes in parts, each part
// either bytes in memory, sharing the ownership of the memory it points
// into, or a range of a file open for reading (an entry's stored bytes,
// copied from the archive when the file is written, never held in memory),
// so that the file can be handed from the thread that made it to the one
// that writes it with nothing else kept alive beside it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using byte_span = std::span<const std::uint8_t>;

// A block of bytes once it is only read, shared by every part that points
// into it: an entry's own file and the files made from it.
using shared_block = std::shared_ptr<const std::uint8_t[]>;

// Bytes of a file open for reading: count bytes from offset of fd, which
// stays open until every file naming it is written. name is what a failed
// read names ("Could not read NAME (reason)"), valid as long as fd.
struct source_range {
  int fd = -1;  // -1: no range
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  const char* name = "";
};

// One part: bytes in memory, or (range.fd >= 0) a range copied when the
// file is written, and then bytes is empty and owner null.
struct file_part {
  std::shared_ptr<const void> owner;  // keeps bytes valid
  byte_span bytes;
  source_range range;
};

// The part for a range of an open file.
inline file_part part_from(const source_range& range) { return file_part{nullptr, {}, range}; }

// The bytes the part puts into the file.
inline std::uint64_t part_size(const file_part& part) {
  return part.range.fd >= 0 ? part.range.count : part.bytes.size();
}

// The part for bytes that owner holds.
template <class T>
file_part part_of(std::shared_ptr<T> owner, byte_span bytes) {
  return file_part{std::shared_ptr<const void>(std::move(owner)), bytes, {}};
}

// The parts for bytes in memory that outlive them (no owner).
std::vector<file_part> parts_of(std::span<const byte_span> spans);
