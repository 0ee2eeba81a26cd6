/*
 * Classifies paths with lstat and lists folders with readdir; when either fails, errno holds the
 * reason for the caller.
 */
#include "pack/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>

bool inspect_path(const std::string& path, path_info* info) {
  // lstat describes a link itself; stat would report its target, and no link would ever be seen
  // here.
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) return false;
  if (S_ISREG(seen.st_mode)) {
    info->kind = path_kind::file;
  } else if (S_ISDIR(seen.st_mode)) {
    info->kind = path_kind::folder;
  } else if (S_ISLNK(seen.st_mode)) {
    info->kind = path_kind::symbolic_link;
  } else if (S_ISFIFO(seen.st_mode)) {
    info->kind = path_kind::fifo;
  } else if (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode)) {
    info->kind = path_kind::device;
  } else if (S_ISSOCK(seen.st_mode)) {
    info->kind = path_kind::socket;
  } else {
    info->kind = path_kind::other;
  }
  info->size = seen.st_size > 0 ? static_cast<std::uint64_t>(seen.st_size) : 0;
  info->identity = {true, static_cast<std::uint64_t>(seen.st_dev),
                    static_cast<std::uint64_t>(seen.st_ino)};
  return true;
}

bool list_folder(const std::string& path, std::vector<std::string>* names) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  names->clear();
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells the two apart, so
    // it is zeroed before each call.
    errno = 0;
    const dirent* item = ::readdir(folder);
    if (item == nullptr) break;
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    names->emplace_back(name);
  }
  // closedir may change errno, so the value the loop ended with is kept across it.
  const int error = errno;
  ::closedir(folder);
  errno = error;
  return error == 0;
}

std::string with_forward_slashes(std::string_view path) { return std::string(path); }
