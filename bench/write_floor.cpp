// The floor under the program's time: creating and writing the files the
// program writes, with their sizes, in its order, from one buffer, reading
// and inflating nothing.
//   write_floor plan ARCHIVE WRITTEN_FOLDER > LIST
//     lists, one "SIZE NAME" line per file in the order the program creates
//     them, what the program wrote into WRITTEN_FOLDER from ARCHIVE (run it
//     there first, untimed). The order comes from the archive: each entry's
//     file, then the texture converted from it, if any; the sizes from the
//     files themselves. Where a name is written twice, the last size counts.
//   write_floor write LIST [THREADS]
//     creates and writes every listed file into the current folder, through
//     the same calls the program writes with: one after another, or with
//     THREADS threads side by side, each file created and written by one of
//     them, taken in the list's order.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/archive_format.h"
#include "archive/zlib_inflate.h"
#include "files/file_io.h"
#include "names/byte_order.h"
#include "texture/texture_info.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"

namespace fs = std::filesystem;

namespace {

struct planned_file {
  std::uint64_t size;
  std::string name;
};

// Adds name with its size in folder, when the program wrote it there.
void add_if_written(const fs::path& folder, const std::string& name,
                    std::vector<planned_file>& plan) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(folder / name, error);
  if (!error) plan.push_back({size, name});
}

int plan(const char* archive_path, const fs::path& folder) {
  int fd = open_for_reading(archive_path);
  if (fd < 0) {
    std::perror(archive_path);
    return 1;
  }
  std::uint8_t header[archive_header_size];
  if (read_at(fd, 0, header, sizeof header) != static_cast<std::int64_t>(sizeof header)) return 1;
  std::uint32_t count = parse_archive_header(header).entry_count;
  std::vector<std::uint8_t> table(std::size_t{count} * archive_entry_size);
  if (read_at(fd, archive_header_size, table.data(), table.size()) !=
      static_cast<std::int64_t>(table.size())) {
    return 1;
  }

  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[max_inflated_size]);
  std::vector<std::uint8_t> stored;
  std::vector<planned_file> files;
  for (std::uint32_t i = 0; i < count; ++i) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{i} * archive_entry_size);
    std::uint8_t length_field[4];
    if (read_at(fd, entry.name_offset, length_field, 4) != 4) return 1;
    std::string name(std::min(load_le32(length_field), max_name_length), '\0');
    if (read_at(fd, entry.name_offset + 4, name.data(), name.size()) < 0) return 1;
    name.resize(std::strlen(name.c_str()));  // the program opens the name up to a NUL
    add_if_written(folder, name, files);

    stored.resize(entry.stored_length);
    std::int64_t got = read_at(fd, entry.data_offset, stored.data(), stored.size());
    if (got < 0) return 1;
    const std::uint8_t* data = stored.data();
    std::uint32_t length = static_cast<std::uint32_t>(got);
    if (entry.compressed != 0) {
      length = inflate_with_zlib(stored.data(), length, block.get()).length;
      data = block.get();
    }
    if (length < 4 || std::memcmp(data, "PHYR", 4) != 0) continue;
    auto tag = find_texture_tag(data, length);
    if (!tag) continue;
    add_if_written(folder, texture_file_name(name, tag->kind), files);
  }
  close_file(fd);

  // Every file the program left must be in the plan; one missing would
  // make the floor too low.
  std::uintmax_t planned_bytes = 0, written_bytes = 0, written_files = 0;
  for (const planned_file& f : files) planned_bytes += f.size;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    ++written_files;
    written_bytes += e.file_size();
  }
  std::fprintf(stderr, "write floor: %zu files, %.1f MiB; the program wrote %ju files, %.1f MiB\n",
               files.size(), planned_bytes / 1048576.0, written_files, written_bytes / 1048576.0);
  if (files.size() != written_files || planned_bytes != written_bytes) {
    std::fprintf(stderr, "write floor: the plan does not match what the program wrote\n");
    return 1;
  }
  for (const planned_file& f : files)
    std::printf("%ju %s\n", std::uintmax_t{f.size}, f.name.c_str());
  return 0;
}

// Creates and writes one file as the program does; false (errno set) when
// any step fails.
bool write_one(const planned_file& file, const std::vector<std::uint8_t>& buffer) {
  // Opened as the program opens its files, so that the floor pays what it pays.
  const output_open_result opened = open_output_file(file.name.c_str(), kept_files{});
  return opened.outcome == output_open_outcome::opened &&
         write_all(opened.fd, buffer.data(), file.size) && close_file(opened.fd);
}

int write(const char* list_path, unsigned threads) {
  std::vector<planned_file> files;
  std::ifstream list(list_path);
  planned_file f;
  while (list >> f.size && list.get() == ' ' && std::getline(list, f.name)) files.push_back(f);
  if (files.empty()) {
    std::fprintf(stderr, "%s: no files listed\n", list_path);
    return 1;
  }
  std::uint64_t largest = 0;
  for (const planned_file& file : files) largest = std::max(largest, file.size);
  // Filled once, so that every page of it is there before the first write.
  std::vector<std::uint8_t> buffer(largest, 0x5a);
  if (threads <= 1) {
    for (const planned_file& file : files) {
      if (!write_one(file, buffer)) {
        std::perror(file.name.c_str());
        return 1;
      }
    }
    return 0;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < threads; ++t) {
    writers.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        if (!write_one(files[i], buffer)) {
          std::perror(files[i].name.c_str());
          failed = true;
          return;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "plan") == 0) return plan(argv[2], argv[3]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "write") == 0) {
    return write(argv[2], argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 1);
  }
  std::fprintf(stderr,
               "usage: %s plan ARCHIVE WRITTEN_FOLDER > LIST\n       %s write LIST [THREADS]\n",
               argv[0], argv[0]);
  return 2;
}
