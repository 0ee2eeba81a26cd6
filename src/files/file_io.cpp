#include "files/file_io.h"

#include <cerrno>
#include <memory>
#include <new>

// Only read_at and write_all, so that both platforms copy through the same
// loop wherever the system does not copy between files itself.
bool copy_range_through_buffer(int out_fd, int in_fd, std::uint64_t offset, std::uint64_t count,
                               std::uint64_t* done, bool* read_failed) {
  *done = 0;
  *read_failed = false;
  constexpr std::size_t small_piece = 16 * 1024;
  unsigned char small[small_piece];
  std::unique_ptr<unsigned char[]> large(
      count > small_piece ? new (std::nothrow) unsigned char[copy_piece_bytes] : nullptr);
  unsigned char* buffer = large != nullptr ? large.get() : small;
  const std::size_t piece = large != nullptr ? copy_piece_bytes : small_piece;
  while (count > 0) {
    const std::size_t want = count < piece ? static_cast<std::size_t>(count) : piece;
    const std::int64_t got = read_at(in_fd, offset, buffer, want);
    if (got == 0) return true;  // the input ended before the range did
    if (got < 0) {
      *read_failed = true;
      return false;
    }
    std::size_t put = 0;
    const bool whole = write_all(out_fd, buffer, static_cast<std::size_t>(got), &put);
    *done += put;
    if (!whole) return false;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}
