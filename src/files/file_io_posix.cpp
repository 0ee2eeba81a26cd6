#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

// O_NONBLOCK so that a FIFO is opened at once instead of when a writer
// comes; it is taken off again, so that reads wait as reads of a file do.
int open_for_reading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

file_identity identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

file_identity regular_file_identity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

// Readable and writable by everyone the umask lets in (0644 under the usual
// 022), as tar, unzip and cp create files: the Windows flags say "readable
// and writable" and leave the rest to the folder, so 0600 would hide the
// files from the machine's other users where Windows does not.
constexpr mode_t new_file_mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Each round looks at the name once; another round is taken only when the
// name changed between the look and the open (someone else is busy in the
// folder), so a few are plenty.
constexpr int open_rounds = 8;

// The first file of keep that info is, or null for none.
const kept_file* kept_as(const struct stat& info, const kept_files& keep) {
  const file_identity seen{true, static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino)};
  for (const kept_file& kept : keep) {
    if (same_file(seen, kept.identity)) return &kept;
  }
  return nullptr;
}

output_open_result kept_result(const kept_file& kept) {
  return {output_open_outcome::kept, -1, kept.why};
}

output_open_result open_failed(int error) {
  errno = error;
  return {output_open_outcome::failed, -1};
}

}  // namespace

int create_new_file(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
}

// Every open is made so that it cannot be turned aside should the name
// change between two calls: O_EXCL and O_NOFOLLOW create only a new file,
// O_NOFOLLOW and O_NONBLOCK open an existing one without following a link
// or waiting on a FIFO, and a file is emptied only once its open descriptor
// is known to be a regular file of one link that is not kept. Whether the
// name is a kept file is asked of what the look saw, before any open for
// writing, so that a kept file the run may not write (a read-only archive)
// is told as kept rather than as a failed open, and asked again of the open
// descriptor. A new file is tried first, in one exclusive create, so that
// a run into an empty folder pays one call a file and nothing for the
// rest; only a name that exists is looked at (lstat), and only when the
// caller lets it be changed.
output_open_result open_output_file(const char* path, const kept_files& keep,
                                    at_existing existing) {
  int error = EEXIST;
  for (int round = 0; round < open_rounds; ++round) {
    const int created = create_new_file(path);
    if (created >= 0) return {output_open_outcome::opened, created};
    if (errno != EEXIST) return open_failed(errno);  // a folder on the way is missing or shut
    if (existing == at_existing::stop) return {output_open_outcome::stopped, -1};
    struct stat seen {};
    if (::lstat(path, &seen) != 0) {
      if (errno != ENOENT) return open_failed(errno);
      continue;  // removed by someone else since the open
    }
    if (S_ISDIR(seen.st_mode)) return open_failed(EISDIR);
    if (S_ISREG(seen.st_mode)) {
      if (const kept_file* kept = kept_as(seen, keep)) return kept_result(*kept);
    }
    // A file with other links is replaced as a symbolic link is: written in
    // place, it would change every other name it has, wherever they lie.
    if (S_ISREG(seen.st_mode) && seen.st_nlink == 1) {
      int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        // Gone, or now a link (ELOOP) or a FIFO without a reader (ENXIO):
        // looked at again.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) {
          error = errno;
          continue;
        }
        return open_failed(errno);
      }
      struct stat opened {};
      if (::fstat(fd, &opened) != 0) {
        error = errno;
        ::close(fd);
        return open_failed(error);
      }
      if (const kept_file* kept = kept_as(opened, keep)) {
        ::close(fd);
        return kept_result(*kept);
      }
      // Swapped for something else, or linked again, since the look.
      if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
        ::close(fd);
        continue;
      }
      if (::ftruncate(fd, 0) != 0) {
        error = errno;
        ::close(fd);
        return open_failed(error);
      }
      return {output_open_outcome::opened, fd};
    }
    if (S_ISLNK(seen.st_mode)) {
      struct stat target {};
      if (::stat(path, &target) == 0) {
        if (const kept_file* kept = kept_as(target, keep)) return kept_result(*kept);
      }
    }
    // A file with other links, a symbolic link, a FIFO, a socket or a
    // device: replaced by a regular file, as tar replaces them, on the next
    // round.
    if (::unlink(path) != 0 && errno != ENOENT) return open_failed(errno);
  }
  return open_failed(error);
}

std::int64_t file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t read_at(int fd, std::uint64_t offset, void* dest, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return 0;  // beyond any file
  auto* out = static_cast<unsigned char*>(dest);
  std::size_t done = 0;
  while (done < count) {
    std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(LLONG_MAX)) break;
    ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

namespace {

// Writes all count bytes at *offset (pwrite, the descriptor's position
// left alone) when offset is given, else at the descriptor's position.
bool write_whole(int fd, const std::uint64_t* offset, const void* data, std::size_t count,
                 std::size_t* done) {
  if (done != nullptr) *done = 0;
  const auto* in = static_cast<const unsigned char*>(data);
  std::uint64_t at = offset != nullptr ? *offset : 0;
  while (count > 0) {
    const ssize_t put = offset != nullptr ? ::pwrite(fd, in, count, static_cast<off_t>(at))
                                          : ::write(fd, in, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    in += put;
    at += static_cast<std::uint64_t>(put);
    count -= static_cast<std::size_t>(put);
    if (done != nullptr) *done += static_cast<std::size_t>(put);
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

namespace {

// A failure copy_file_range can only have met writing: the output's disk,
// quota or size limit.
bool write_side_failure(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC || error == EFBIG;
}

}  // namespace

bool copy_range(int out_fd, int in_fd, std::uint64_t offset, std::uint64_t count,
                std::uint64_t* done, bool* read_failed) {
  *done = 0;
  *read_failed = false;
  if (count > 0 && offset > static_cast<std::uint64_t>(LLONG_MAX) - count) {
    errno = EIO;  // beyond any file
    *read_failed = true;
    return false;
  }
#ifdef __linux__
  while (count > 0) {
    off_t from = static_cast<off_t>(offset);
    const std::size_t want =
        count < copy_piece_bytes ? static_cast<std::size_t>(count) : copy_piece_bytes;
    const ssize_t put = ::copy_file_range(in_fd, &from, out_fd, nullptr, want, 0);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && write_side_failure(errno)) return false;
    // Anything else, and a copy of nothing before the end, is left to reads
    // and writes, which tell a read failure from a write failure.
    if (put <= 0) break;
    *done += static_cast<std::uint64_t>(put);
    offset += static_cast<std::uint64_t>(put);
    count -= static_cast<std::uint64_t>(put);
  }
  if (count == 0) return true;
#endif
  std::uint64_t rest = 0;
  const bool whole = copy_range_through_buffer(out_fd, in_fd, offset, count, &rest, read_failed);
  *done += rest;
  return whole;
}

std::uint64_t room_left(int fd) {
  struct statvfs info {};
  if (::fstatvfs(fd, &info) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool remove_file(const char* path) { return ::unlink(path) == 0; }
