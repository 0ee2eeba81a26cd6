/*
 * Writes an output under a temporary name, then moves it over the final one; after a failed
 * commit, discard_staged_output removes the temporary file.
 */
#include "pack/staged_output.h"
#include "pack/windows_errors.h"

#include "files/file_io.h"
#include "run_end/crash_report.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <cerrno>
#include <cstdio>

bool create_staged_output(const std::string& output, staged_output* staged) {
  if (!create_under_free_name(output, staged)) return false;
  remove_on_crash(staged->path.c_str(), staged->fd);
  return true;
}

bool write_staged_at(staged_output& staged, std::uint64_t offset, const void* data,
                     std::size_t count) {
  // The seek and the write share the descriptor's position, so calls on one staged file must not
  // overlap.
  if (::_lseeki64(staged.fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  return write_all(staged.fd, data, count);
}

bool commit_staged_output(staged_output& staged, const std::string& output) {
  const int fd = staged.fd;
  // Cleared first, so that a discard after a failed close does not close again.
  staged.fd = -1;
  remove_on_crash(staged.path.c_str(), -1);
  if (::_close(fd) != 0) return false;
  if (MoveFileExA(staged.path.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    stop_removing_on_crash();
    return true;
  }
  errno = errno_of_windows_error(GetLastError());
  return false;
}

void discard_staged_output(staged_output& staged) {
  const int error = errno;
  stop_removing_on_crash();
  // Windows by default refuses to delete an open file, so the close comes first.
  if (staged.fd >= 0) ::_close(staged.fd);
  staged.fd = -1;
  ::_unlink(staged.path.c_str());
  errno = error;
}
