/*
 * Translates Windows error codes into errno values without touching errno itself; callers assign
 * the result.
 */
#include "pack/windows_errors.h"

#include <windows.h>
#include <cerrno>

// The header spells the parameter unsigned long, sparing its includers windows.h.
static_assert(sizeof(DWORD) == sizeof(unsigned long), "a Windows error is a DWORD");

int errno_of_windows_error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}
