#include "util/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// The runtime's own encoding of the flags: write-only, create, truncate,
// binary, and read and write permission for the owner.
constexpr int output_flags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
constexpr int output_permission = _S_IREAD | _S_IWRITE;
static_assert(output_flags == 0x8301 && output_permission == 0x180);

// _read and _write count in unsigned int but report in int, so one call
// moves at most INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

}  // namespace

int open_for_reading(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY); }

int create_output_file(const char* path) {
  return ::_open(path, output_flags, output_permission);
}

std::int64_t file_size(int fd) {
  struct _stati64 info {};
  if (::_fstati64(fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t read_at(int fd, std::uint64_t offset, void* dest, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return 0;  // beyond any file
  if (count == 0) return 0;
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  auto* out = static_cast<unsigned char*>(dest);
  std::size_t done = 0;
  while (done < count) {
    std::size_t want = count - done < max_transfer ? count - done : max_transfer;
    int got = ::_read(fd, out + done, static_cast<unsigned int>(want));
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool write_all(int fd, const void* data, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    std::size_t want = count < max_transfer ? count : max_transfer;
    int put = ::_write(fd, in, static_cast<unsigned int>(want));
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_file(int fd) { return ::_close(fd) == 0; }
