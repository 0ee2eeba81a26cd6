#include "util/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

namespace {

// The runtime keeps no errno for a call it did not make; the few errors a
// read can meet are mapped onto the nearest.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

}  // namespace

// ReadFile at an offset given with the call, not _lseeki64 then _read: the
// descriptor's one file position would be shared by every thread that
// reads entries side by side.
std::int64_t read_at(int fd, std::uint64_t offset, void* dest, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return 0;  // beyond any file
  if (count == 0) return 0;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(dest);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(LLONG_MAX)) break;
    const DWORD want = static_cast<DWORD>(count - done < max_transfer ? count - done : max_transfer);
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle, out + done, want, &got, &position)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      errno = errno_for(error);
      return -1;
    }
    if (got == 0) break;
    done += got;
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
