#pragma once
// What stands at a path, and the names a folder holds, as the packer's walk
// sees them. Platform files: folder_walk_posix.cpp, folder_walk_win32.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_io.h"

enum class path_kind { file, folder, symbolic_link, fifo, device, socket, other };

struct path_info {
  path_kind kind = path_kind::other;
  std::uint64_t size = 0;  // bytes, for a file
  file_identity identity;  // known on POSIX; on Windows not known
};

// What stands at the path itself, a link not followed. False (errno set)
// when nothing can be said of it, a missing path included.
bool inspect_path(const std::string& path, path_info* info);

// The names the folder holds, but "." and "..", in no particular order.
// False (errno set) when the folder cannot be listed.
bool list_folder(const std::string& path, std::vector<std::string>* names);

// The path with the platform's other folder separator written as '/': on
// Windows every backslash; on POSIX, where a backslash is part of a name,
// the path as it is.
std::string with_forward_slashes(std::string_view path);
