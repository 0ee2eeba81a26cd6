// The limit the program is measured against: a plain loop that reads each
// entry, inflates it with one call into a 20 MiB block, and writes it,
// nothing else (no checks, no texture conversion).
//   limit_loop libdeflate|zlib ARCHIVE [--texture-bytes]
// writes into the current folder. With --texture-bytes it also writes, for
// every texture container, a file of the size and name the program's
// .dds or .bmp would have, made of zero header bytes and the texture's
// bytes as they lie in the container, unconverted: the same bytes to write
// as the program, without its work.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "names/byte_order.h"
#include "texture/texture_info.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"

namespace {

bool write_file(const std::string& name, const std::uint8_t* head, std::size_t head_length,
                const std::uint8_t* body, std::size_t body_length) {
  int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) return false;
  bool ok =
      (head_length == 0 || write(out, head, head_length) == static_cast<ssize_t>(head_length)) &&
      (body_length == 0 || write(out, body, body_length) == static_cast<ssize_t>(body_length));
  return close(out) == 0 && ok;
}

// The file the program would write beside a texture container, of the same
// name and size, from the container's bytes as they lie.
bool write_texture_bytes(const std::string& name, const std::uint8_t* data, std::size_t length) {
  if (length < 4 || std::memcmp(data, "PHYR", 4) != 0) return true;
  auto tag = find_texture_tag(data, static_cast<std::uint32_t>(length));
  if (!tag) return true;
  static const std::uint8_t zeros[128] = {};
  const std::string file_name = texture_file_name(name, tag->kind);
  if (tag->kind == texture_kind::argb8) {
    std::uint64_t width = load_be32(data + tag->offset - phyr_width_before_tag);
    std::uint64_t height = load_be32(data + tag->offset - phyr_height_before_tag);
    std::uint64_t start = tag->offset + phyr_argb8_data_after_tag;
    if (start + width * height * 4 > length) return true;
    return write_file(file_name, zeros, 54, data + start, width * height * 4);
  }
  std::uint64_t start = tag->offset + phyr_dxt_data_after_tag;
  std::uint64_t held = start < length ? length - start : 0;
  std::uint64_t body = std::min<std::uint64_t>(load_be32(data + phyr_body_length_offset), held);
  return write_file(file_name, zeros, 128, data + start, body);
}

}  // namespace

int main(int argc, char** argv) {
  bool texture_bytes = argc == 4 && std::strcmp(argv[3], "--texture-bytes") == 0;
  if (argc != 3 && !texture_bytes) {
    std::fprintf(stderr, "usage: %s libdeflate|zlib ARCHIVE [--texture-bytes]\n", argv[0]);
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
  if (pread(fd, table.data(), table.size(), archive_header_size) !=
      static_cast<ssize_t>(table.size()))
    return 1;

  constexpr std::size_t block_size = 0x1400000;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size]);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> stored;
  for (std::uint32_t i = 0; i < count; ++i) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{i} * archive_entry_size);
    std::uint8_t length_field[4];
    if (pread(fd, length_field, 4, static_cast<off_t>(entry.name_offset)) != 4) return 1;
    std::string name(load_le32(length_field), '\0');
    if (pread(fd, name.data(), name.size(), static_cast<off_t>(entry.name_offset + 4)) < 0)
      return 1;
    stored.resize(entry.stored_length);
    if (pread(fd, stored.data(), stored.size(), static_cast<off_t>(entry.data_offset)) < 0)
      return 1;

    const std::uint8_t* data = stored.data();
    std::size_t length = stored.size();
    if (entry.compressed != 0) {
      std::size_t produced = 0;
      if (use_libdeflate) {
        bool gzip = length >= 2 && data[0] == 0x1f && data[1] == 0x8b;
        if (gzip) {
          libdeflate_gzip_decompress(decompressor, data, length, block.get(), block_size,
                                     &produced);
        } else {
          libdeflate_zlib_decompress(decompressor, data, length, block.get(), block_size,
                                     &produced);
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
    if (!write_file(name, nullptr, 0, data, length) ||
        (texture_bytes && !write_texture_bytes(name, data, length))) {
      std::perror(name.c_str());
      return 1;
    }
  }
  libdeflate_free_decompressor(decompressor);
  close(fd);
  return 0;
}
