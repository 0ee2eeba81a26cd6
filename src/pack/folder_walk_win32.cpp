/*
 * Classifies paths by their attributes and lists folders with a wildcard search, translating
 * Windows error codes into errno values so that callers handle failures as they do on POSIX.
 */
#include "pack/folder_walk.h"

#include "pack/windows_errors.h"

#include <windows.h>
#include <cerrno>

bool inspect_path(const std::string& path, path_info* info) {
  WIN32_FILE_ATTRIBUTE_DATA seen{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &seen)) {
    errno = errno_of_windows_error(GetLastError());
    return false;
  }
  // Tested first because a link to a folder carries the directory attribute too; a junction also
  // counts as a link here.
  if (seen.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    info->kind = path_kind::symbolic_link;
  } else if (seen.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info->kind = path_kind::folder;
  } else if (seen.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    info->kind = path_kind::device;
  } else {
    info->kind = path_kind::file;
  }
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  info->size = (static_cast<std::uint64_t>(seen.nFileSizeHigh) << 32) | seen.nFileSizeLow;
  info->identity = {};
  return true;
}

bool list_folder(const std::string& path, std::vector<std::string>* names) {
  WIN32_FIND_DATAA item{};
  const std::string pattern = path + "/*";
  HANDLE search = FindFirstFileA(pattern.c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    names->clear();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // an empty folder on some volumes
    errno = errno_of_windows_error(error);
    return false;
  }
  names->clear();
  // FindFirstFileA has already filled item, so the body runs once before the first FindNextFileA.
  do {
    const std::string_view name = item.cFileName;
    if (name == "." || name == "..") continue;
    names->emplace_back(name);
  } while (FindNextFileA(search, &item));
  // Read before FindClose, which may replace it; ERROR_NO_MORE_FILES is the normal end of a
  // listing.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    errno = errno_of_windows_error(error);
    return false;
  }
  return true;
}

std::string with_forward_slashes(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}
