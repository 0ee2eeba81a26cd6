#pragma once
// The bytes a prepared file puts on the disk, for tests that look at an
// entry's effects without running the loop. The one place the tests turn a
// file_to_write into its bytes, so that a change to how its parts hold them
// is met here alone.

#include "archive_builder.h"
#include "composed_bytes.h"
#include "extract/entry_result.h"
#include "files/file_io.h"

#include <gtest/gtest.h>

// A range part is read from its file (the archive), as the writer copies it.
inline bytes written_bytes(const file_to_write& file) {
  bytes out;
  for (const file_part& part : file.parts) {
    if (part.range.fd < 0) {
      out.insert(out.end(), part.bytes.begin(), part.bytes.end());
      continue;
    }
    bytes copied(static_cast<std::size_t>(part.range.count));
    const std::int64_t got =
        read_at(part.range.fd, part.range.offset, copied.data(), copied.size());
    if (got < 0 || static_cast<std::uint64_t>(got) != part.range.count) {
      ADD_FAILURE() << "the range of " << file.path << " cannot be read whole";
    }
    out.insert(out.end(), copied.begin(), copied.end());
  }
  return out;
}
