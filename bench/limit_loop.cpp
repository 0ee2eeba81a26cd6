// The limit the program is measured against: a plain loop that reads each
// entry, inflates it with one call into a 20 MiB block, and writes it,
// nothing else (no checks, no texture conversion).
//   limit_loop libdeflate|zlib ARCHIVE      (writes into the current folder)
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/archive_format.h"
#include "util/byte_order.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s libdeflate|zlib ARCHIVE\n", argv[0]);
    return 2;
  }
  bool use_libdeflate = std::strcmp(argv[1], "libdeflate") == 0;
  int fd = open(argv[2], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::uint8_t header[archive_header_size];
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 1;
  std::uint32_t count = parse_archive_header(header).entry_count;
  std::vector<std::uint8_t> table(std::size_t{count} * archive_entry_size);
  if (pread(fd, table.data(), table.size(), archive_header_size) != static_cast<ssize_t>(table.size())) return 1;

  constexpr std::size_t block_size = 0x1400000;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size]);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> stored;
  for (std::uint32_t i = 0; i < count; ++i) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{i} * archive_entry_size);
    std::uint8_t length_field[4];
    if (pread(fd, length_field, 4, static_cast<off_t>(entry.name_offset)) != 4) return 1;
    std::string name(load_le32(length_field), '\0');
    if (pread(fd, name.data(), name.size(), static_cast<off_t>(entry.name_offset + 4)) < 0) return 1;
    stored.resize(entry.stored_length);
    if (pread(fd, stored.data(), stored.size(), static_cast<off_t>(entry.data_offset)) < 0) return 1;

    const std::uint8_t* data = stored.data();
    std::size_t length = stored.size();
    if (entry.compressed != 0) {
      std::size_t produced = 0;
      if (use_libdeflate) {
        bool gzip = length >= 2 && data[0] == 0x1f && data[1] == 0x8b;
        if (gzip) {
          libdeflate_gzip_decompress(decompressor, data, length, block.get(), block_size, &produced);
        } else {
          libdeflate_zlib_decompress(decompressor, data, length, block.get(), block_size, &produced);
        }
      } else {
        z_stream z{};
        z.next_in = stored.data();
        z.avail_in = static_cast<uInt>(length);
        z.next_out = block.get();
        z.avail_out = block_size;
        inflateInit2(&z, 15 + 32);
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        produced = z.total_out;
      }
      data = block.get();
      length = produced;
    }
    int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || write(out, data, length) != static_cast<ssize_t>(length) || close(out) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  libdeflate_free_decompressor(decompressor);
  close(fd);
  return 0;
}
