#include "util/file_io.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

// Readable and writable by everyone the umask lets in (0644 under the usual
// 022), as tar, unzip and cp create files: the Windows flags say "readable
// and writable" and leave the rest to the folder, so 0600 would hide the
// files from the machine's other users where Windows does not.
int create_output_file(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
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

bool write_all(int fd, const void* data, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t put = ::write(fd, in, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_file(int fd) { return ::close(fd) == 0; }
