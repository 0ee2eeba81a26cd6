#include "pack/original_stream.h"

#include <memory>
#include <new>

#include <zlib.h>

#include "files/file_io.h"

namespace {

constexpr std::size_t piece = 256 << 10;

struct stream_closer {
  z_stream* stream;
  ~stream_closer() { inflateEnd(stream); }
};

}  // namespace

bool judge_original_stream(int fd, std::uint64_t offset, std::uint64_t length,
                           inflate_outcome* outcome) {
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[piece]);
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[piece]);
  z_stream stream{};
  *outcome = inflate_outcome::damaged;
  // 15 + 32: as the unpack, a 32 KiB window and either wrapper.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) throw std::bad_alloc();
  const stream_closer closer{&stream};
  std::uint64_t read = 0;
  std::uint64_t produced = 0;
  for (;;) {
    if (stream.avail_in == 0 && read < length) {
      const std::size_t count =
          length - read < piece ? static_cast<std::size_t>(length - read) : piece;
      const std::int64_t got = read_at(fd, offset + read, in.get(), count);
      if (got < 0) return false;
      if (got == 0) break;  // the file ended: the unpack had no more either
      read += static_cast<std::uint64_t>(got);
      stream.next_in = in.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    const std::uint64_t room = max_inflated_size - produced;
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(room < piece ? room : piece);
    const uInt offered = stream.avail_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced += offered - stream.avail_out;
    if (status == Z_STREAM_END) {
      *outcome = inflate_outcome::complete;
      return true;
    }
    if (status == Z_BUF_ERROR && offered == 0) {
      // The block is full and the stream wants to go on.
      *outcome = inflate_outcome::cut_at_limit;
      return true;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return true;  // damaged
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && read >= length) break;
  }
  // The stored bytes ended before the stream did.
  return true;
}
