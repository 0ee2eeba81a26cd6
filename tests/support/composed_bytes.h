#pragma once
// Composed files as the tests look at them: a container copied into a block
// of its own, as an entry's data are, and a file's parts joined into the
// bytes the writer would put on the disk.

#include <cstring>
#include <memory>
#include <vector>

#include "archive_builder.h"
#include "files/composed_file.h"

// A block of exactly the bytes' size holding a copy of them.
inline shared_block shared_copy(const bytes& data) {
  std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[data.empty() ? 1 : data.size()]);
  if (!data.empty()) std::memcpy(block.get(), data.data(), data.size());
  return block;
}

// The file's bytes, its parts in order.
inline bytes joined(const std::vector<file_part>& parts) {
  bytes out;
  for (const file_part& part : parts) out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  return out;
}
