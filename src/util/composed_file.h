#pragma once
// A file composed in memory before anything is opened: its bytes in parts,
// each part sharing the ownership of the memory it points into, so that the
// file can be handed from the thread that made it to the one that writes it
// with nothing else kept alive beside it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using byte_span = std::span<const std::uint8_t>;

// An entry's data block once it is only read: the entry's own file, its
// DDS body and its linear ARGB8 rows all point into it.
using shared_block = std::shared_ptr<const std::uint8_t[]>;

struct file_part {
  std::shared_ptr<const void> owner;  // keeps bytes valid
  byte_span bytes;
};

// The part for bytes that owner holds.
template <class T>
file_part part_of(std::shared_ptr<T> owner, byte_span bytes) {
  return file_part{std::shared_ptr<const void>(std::move(owner)), bytes};
}

// The bytes of the parts in order, for the writer.
std::vector<byte_span> spans_of(std::span<const file_part> parts);
