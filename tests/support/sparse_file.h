#pragma once
// Files far larger than the disk they take: only the bytes given are
// written, the rest is a hole.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "archive_builder.h"

// A file of size bytes holding head at its start and tail at tail_at, and
// nothing written anywhere else (tail lies after head, both within size).
inline void write_sparse_file(const std::filesystem::path& path, const bytes& head,
                              const bytes& tail, std::uint64_t tail_at, std::uint64_t size) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    if (!tail.empty()) {
      // Written past the end, the bytes between are left a hole.
      out.seekp(static_cast<std::streamoff>(tail_at));
      out.write(reinterpret_cast<const char*>(tail.data()),
                static_cast<std::streamsize>(tail.size()));
    }
    ASSERT_TRUE(out.good()) << path;
  }
  std::filesystem::resize_file(path, size);
}
