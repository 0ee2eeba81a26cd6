#include "pack/prepare_pack_entry.h"

#include <cerrno>
#include <cstring>

#include "extract/inflate.h"
#include "pack/texture_copies.h"
#include "util/file_io.h"
#include "util/printable_name.h"
#include "util/run_report.h"

std::uint64_t largest_held_entry() { return max_inflated_size; }

std::uint64_t prepared_data_charge(const pack_entry& entry) {
  if (entry.size > largest_held_entry()) return 0;
  std::uint64_t charge = entry.size;
  if (entry.compressed_flag != 0) charge += zlib_stream_bound(static_cast<std::size_t>(entry.size));
  // A copy put back: the copy, its pixels and the swizzle's two maps.
  if (!entry.texture_copy.empty()) charge += entry.texture_copy_size + 3 * entry.size;
  return charge;
}

std::string read_entry_part(int fd, const std::string& path, std::uint64_t offset,
                            std::uint8_t* dest, std::size_t length, bool final) {
  const std::int64_t got = read_at(fd, offset, dest, length);
  if (got < 0) return format_line("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(), std::strerror(errno));
  bool changed = static_cast<std::uint64_t>(got) != length;
  if (!changed && final) {
    std::uint8_t beyond = 0;
    const std::int64_t more = read_at(fd, offset + length, &beyond, 1);
    if (more < 0) return format_line("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(), std::strerror(errno));
    changed = more > 0;
  }
  if (changed) return format_line("%s: the file changed size while it was read\n", printable_name(path.c_str()).c_str());
  return {};
}

void prepare_pack_entry(const pack_entry& entry, zlib_compressor& compressor,
                        prepared_data* result) {
  if (entry.size > largest_held_entry()) {
    result->streamed = true;
    return;
  }
  const int fd = open_for_reading(entry.path.c_str());
  if (fd < 0) {
    result->failure = format_line("Could not open %s (%s)\n", printable_name(entry.path.c_str()).c_str(), std::strerror(errno));
    return;
  }
  const auto size = static_cast<std::size_t>(entry.size);
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size > 0 ? size : 1]);
  result->failure = read_entry_part(fd, entry.path, 0, data.get(), size, true);
  close_file(fd);
  if (!result->failure.empty()) return;
  if (!entry.texture_copy.empty()) {
    result->failure = put_texture_copy(entry, data.get(), size);
    if (!result->failure.empty()) return;
  }

  if (entry.compressed_flag != 0) {
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[zlib_stream_bound(size)]);
    const std::size_t length = compress_to_zlib(compressor, data.get(), size, stream.get());
    if (!entry.store_unless_smaller || length < size) {
      result->bytes = std::move(stream);
      result->length = length;
      result->compressed_flag = entry.compressed_flag;
      return;
    }
  }
  result->bytes = std::move(data);
  result->length = size;
  result->compressed_flag = 0;
}
