/*
 * Opens the file through the Windows API, judges it by its handle and only then wraps the handle
 * in a runtime descriptor, so callers read as they do on POSIX.
 */
#include "pack/walked_file.h"

#include "pack/windows_errors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cerrno>

int open_walked_file(const std::string& path, const file_identity& seen, bool* replaced) {
  *replaced = false;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it
  // leads to; it is then told apart by its attributes.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Callers know only errno, so the Windows error is translated before another call can
    // overwrite it.
    errno = errno_of_windows_error(GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    errno = errno_of_windows_error(GetLastError());
    CloseHandle(handle);
    return -1;
  }
  const file_identity found{true, info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK || (seen.known && !same_file(found, seen))) {
    CloseHandle(handle);
    *replaced = true;
    return -1;
  }
  // On success the descriptor owns the handle, and closing the descriptor closes both; on failure
  // the handle is still ours to close.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}
