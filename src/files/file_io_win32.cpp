#include "files/file_io.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

// The runtime's own encoding of the flags: write-only and binary to open an
// existing file (emptied only once it is known not to be the archive), with
// create and exclusive for a new one; read and write permission for the
// owner.
constexpr int existing_flags = _O_WRONLY | _O_BINARY;
constexpr int new_flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int output_permission = _S_IREAD | _S_IWRITE;
static_assert(existing_flags == 0x8001 && new_flags == 0x8501 && output_permission == 0x180);

// Another round is taken only when the name changed between two opens
// (someone else is busy in the folder), so a few are plenty.
constexpr int open_rounds = 8;

// _read and _write count in unsigned int but report in int, so one call
// moves at most INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

}  // namespace

int open_for_reading(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY); }

int create_new_file(const char* path) { return ::_open(path, new_flags, output_permission); }

namespace {

file_identity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return {true, info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// What an open handle's file is: its identity and its number of links;
// for a look, whether nothing stands at the name.
struct file_facts {
  file_identity identity;
  DWORD links = 0;
  bool missing = false;
};

file_facts facts_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) return {};
  return {identity_from(info), info.nNumberOfLinks};
}

// The file at path as a look finds it, opened for its attributes alone,
// which a file the run may not write allows; not known when it cannot be
// looked at (missing, a folder), which the open for writing then says.
file_facts look_at(const char* path) {
  const HANDLE handle = ::CreateFileA(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file_facts none;
    none.missing = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return none;
  }
  const file_facts facts = facts_of(handle);
  ::CloseHandle(handle);
  return facts;
}

// The first file of keep that identity is, or null for none.
const kept_file* kept_as(const file_identity& identity, const kept_files& keep) {
  for (const kept_file& kept : keep) {
    if (same_file(identity, kept.identity)) return &kept;
  }
  return nullptr;
}

output_open_result kept_result(const kept_file& kept) {
  return {output_open_outcome::kept, -1, kept.why};
}

}  // namespace

file_identity identity_of(int fd) {
  return facts_of(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))).identity;
}

// A stream redirected to a file is often opened for writing alone, which
// may not be enough to ask for the file's number; it is then asked of the
// same file opened again for its attributes. (Wine's handles for the
// standard streams it inherits answer neither way: not known there.)
file_identity regular_file_identity(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return {};
  const file_identity identity = facts_of(handle).identity;
  if (identity.known) return identity;
  const HANDLE again = ::ReOpenFile(handle, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (again == INVALID_HANDLE_VALUE) return {};
  const file_identity reopened = facts_of(again).identity;
  ::CloseHandle(again);
  return reopened;
}

// Whether the name is a kept file is asked of a look that opens it for its
// attributes alone, before it is opened for writing, so that a kept file
// the run may not write (a read-only archive) is told as kept rather than
// as a failed open; an existing file is then opened without truncation and
// compared again before it is emptied, so the archive being read is never
// cut. A file with other (hard) links is removed and created anew, as it
// would otherwise change every other name it has. Symbolic links are left
// to the runtime, which follows them. With existing at stop, a file found
// at the name is neither removed nor emptied: the open stops there.
output_open_result open_output_file(const char* path, const kept_files& keep,
                                    at_existing existing) {
  const auto may_change = [&] { return existing == at_existing::change; };
  for (int round = 0; round < open_rounds; ++round) {
    const file_facts seen = look_at(path);
    if (const kept_file* kept = kept_as(seen.identity, keep)) return kept_result(*kept);
    if (seen.links > 1) {
      if (!may_change()) return {output_open_outcome::stopped, -1};
      if (::_unlink(path) != 0 && errno != ENOENT) return {output_open_outcome::failed, -1};
      continue;
    }
    // Nothing there: created at once, the look costing no open of its own.
    if (seen.missing) {
      const int created = create_new_file(path);
      if (created >= 0) return {output_open_outcome::opened, created};
      if (errno != EEXIST) return {output_open_outcome::failed, -1};
      continue;  // created by someone else since the look
    }
    int fd = ::_open(path, existing_flags);
    if (fd < 0) {
      if (errno != ENOENT) return {output_open_outcome::failed, -1};
      fd = create_new_file(path);
      if (fd >= 0) return {output_open_outcome::opened, fd};
      if (errno != EEXIST) return {output_open_outcome::failed, -1};
      continue;  // created by someone else between the two opens
    }
    const file_facts opened = facts_of(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    if (const kept_file* kept = kept_as(opened.identity, keep)) {
      ::_close(fd);
      return kept_result(*kept);
    }
    if (opened.links > 1) {  // linked since the look: looked at again
      ::_close(fd);
      continue;
    }
    if (!may_change()) {
      ::_close(fd);
      return {output_open_outcome::stopped, -1};
    }
    const errno_t error = ::_chsize_s(fd, 0);
    if (error != 0) {
      ::_close(fd);
      errno = error;
      return {output_open_outcome::failed, -1};
    }
    return {output_open_outcome::opened, fd};
  }
  errno = EEXIST;
  return {output_open_outcome::failed, -1};
}

std::int64_t file_size(int fd) {
  struct _stati64 info {};
  if (::_fstati64(fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

namespace {

// The runtime keeps no errno for a call it did not make; the few errors a
// read or a write can meet are mapped onto the nearest.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    default:
      return EIO;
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
    const DWORD want =
        static_cast<DWORD>(count - done < max_transfer ? count - done : max_transfer);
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

// WriteFile on the descriptor's handle, not _write: a write that stops
// short (the disk filled part-way) is then seen as such and gone on with
// until it fails, and its error is named as the disk's. (Wine's runtime,
// for one, turns a short write into -1 with an unrelated errno.) Output
// files are binary, so the runtime has nothing to translate.
// At an offset, the offset goes with the call, as for read_at; the file's
// position then ends after the bytes written.
namespace {

bool write_whole(int fd, const std::uint64_t* offset, const void* data, std::size_t count,
                 std::size_t* done) {
  if (done != nullptr) *done = 0;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  std::uint64_t at = offset != nullptr ? *offset : 0;
  while (count > 0) {
    const DWORD want = static_cast<DWORD>(count < max_transfer ? count : max_transfer);
    DWORD put = 0;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    if (!::WriteFile(handle, in, want, &put, offset != nullptr ? &position : nullptr)) {
      errno = errno_for(::GetLastError());
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    in += put;
    at += put;
    count -= put;
    if (done != nullptr) *done += put;
  }
  return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t count, std::size_t* done) {
  return write_whole(fd, nullptr, data, count, done);
}

bool write_at(int fd, std::uint64_t offset, const void* data, std::size_t count) {
  return write_whole(fd, &offset, data, count, nullptr);
}

// Reads and writes through a buffer: Windows has no copy between descriptors
// at offsets.
bool copy_range(int out_fd, int in_fd, std::uint64_t offset, std::uint64_t count,
                std::uint64_t* done, bool* read_failed) {
  *done = 0;
  *read_failed = false;
  if (count > 0 && offset > static_cast<std::uint64_t>(LLONG_MAX) - count) {
    errno = EIO;  // beyond any file
    *read_failed = true;
    return false;
  }
  return copy_range_through_buffer(out_fd, in_fd, offset, count, done, read_failed);
}

// Not asked of the volume: the files are written side by side to the end.
std::uint64_t room_left(int) { return UINT64_MAX; }

bool close_file(int fd) { return ::_close(fd) == 0; }

bool remove_file(const char* path) { return ::_unlink(path) == 0; }
