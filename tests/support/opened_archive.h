#pragma once
// An archive a suite wrote, opened as the program opens one: for reading,
// with its size. The suite closes it (close_file), as the program does.

#include <cstdint>
#include <filesystem>

#include "archive/archive_file.h"
#include "files/file_io.h"

inline archive_file open_written_archive(const std::filesystem::path& path,
                                         const char* shown_as = "archive.dat") {
  archive_file archive{shown_as, open_for_reading(path.c_str()), 0};
  archive.size = static_cast<std::uint64_t>(file_size(archive.fd));
  return archive;
}
