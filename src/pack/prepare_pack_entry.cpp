/*
 * Makes the stored bytes of one planned entry, or the line that ends the run, or a mark that the
 * writer must stream it. prepare_pack_entry judges the original's stream if asked, then reads the
 * data, puts back a texture copy and compresses, leaving early where a step does not apply. The
 * entry is read-only and the outcome goes into the caller's result, so threads can prepare
 * different entries at once, each with its own compressor. prepared_data_charge has to follow the
 * allocations made here, since the memory budget is taken by its figure.
 */
#include "pack/prepare_pack_entry.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "archive/zlib_inflate.h"
#include "files/file_io.h"
#include "names/printable_name.h"
#include "pack/entry_reading.h"
#include "pack/original_stream.h"
#include "pack/texture_copies.h"
#include "pack/walked_file.h"
#include "run_end/run_report.h"

// The caller closes the descriptor. Only a file the walk found is checked against the identity
// recorded then; the original is opened by its path alone.
int open_entry_source(const pack_entry& entry, std::string* failure) {
  if (entry.from_original) {
    const int fd = open_for_reading(entry.path.c_str());
    if (fd < 0)
      *failure = format_line("Could not open %s (%s)\n", printable_name(entry.path.c_str()).c_str(),
                             std::strerror(errno));
    return fd;
  }
  bool replaced = false;
  const int fd = open_walked_file(entry.path, entry.identity, &replaced);
  if (fd < 0) *failure = walked_file_failure(entry.path, replaced);
  return fd;
}

bool is_held_whole(std::uint64_t size) { return size <= max_inflated_size; }

// An uncompressed entry of 1000 bytes with a 400-byte texture copy and a texture_copy_memory of
// 5000 is charged 1000 + 400 + 3000 + 5000 = 9400. A streamed entry costs 0, as its result holds
// no block.
std::uint64_t prepared_data_charge(const pack_entry& entry) {
  if (!is_held_whole(entry.size)) return 0;
  std::uint64_t charge = entry.size;
  // Bytes taken from the original are stored as read, so they need no second block even when they
  // are compressed.
  if (entry.compressed_flag != 0 && !entry.from_original)
    charge += zlib_stream_bound(static_cast<std::size_t>(entry.size));
  // A copy put back: the copy, its pixels and the swizzle's two maps, and
  // what decoding and encoding a picture hold.
  if (!entry.texture_copy.empty())
    charge += entry.texture_copy_size + 3 * entry.size + entry.texture_copy_memory;
  return charge;
}

namespace {

// The original's unpack of the entry, judged when the plan asks.
void judge_original(const pack_entry& entry, prepared_data* result) {
  // An empty damaged_line is how the plan says that there is nothing to judge.
  if (entry.damaged_line.empty()) return;
  const int fd = open_for_reading(entry.original_path.c_str());
  if (fd < 0) {
    result->failure =
        format_line("Could not open %s (%s)\n", printable_name(entry.original_path.c_str()).c_str(),
                    std::strerror(errno));
    return;
  }
  inflate_outcome outcome = inflate_outcome::complete;
  const bool judged = judge_original_stream(fd, entry.original_stream_offset,
                                            entry.original_stream_length, &outcome);
  if (!judged) {
    result->failure =
        format_line("Could not read %s (%s)\n", printable_name(entry.original_path.c_str()).c_str(),
                    std::strerror(errno));
  }
  close_file(fd);
  // A damaged or cut stream gives a warning and not a failure, so the entry is still prepared.
  if (outcome == inflate_outcome::damaged) result->warning = entry.damaged_line;
  if (outcome == inflate_outcome::cut_at_limit) result->warning = entry.cut_at_limit_line;
}

}  // namespace

void prepare_pack_entry(const pack_entry& entry, zlib_compressor& compressor,
                        prepared_data* result) {
  // Comes before the size test, so that an entry too large to hold gets its warning too.
  judge_original(entry, result);
  if (!result->failure.empty()) return;
  if (!is_held_whole(entry.size)) {
    result->streamed = true;
    return;
  }
  const int fd = open_entry_source(entry, &result->failure);
  if (fd < 0) return;
  const auto size = static_cast<std::size_t>(entry.size);
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  if (data == nullptr) {
    close_file(fd);
    result->failure = out_of_memory_line(entry.path);
    return;
  }
  // A walked file must end exactly at size; in the original other bytes may follow the entry's, so
  // the end is not checked there.
  result->failure = read_entry_part(fd, entry.path, entry.original_offset, data.get(), size,
                                    !entry.from_original);
  close_file(fd);
  if (!result->failure.empty()) return;
  if (entry.from_original) {
    result->bytes = std::move(data);
    result->length = size;
    result->compressed_flag = entry.compressed_flag;
    return;
  }
  // Works on data in place and before compression, so that the stream is made from the changed
  // container.
  if (!entry.texture_copy.empty()) {
    try {
      result->failure = put_texture_copy(entry, data.get(), size, &result->texture_changed,
                                         &result->texture_counts, &result->warning);
    } catch (const std::bad_alloc&) {
      result->failure = out_of_memory_line(entry.path);
    }
    if (!result->failure.empty()) return;
  }

  if (entry.compressed_flag != 0) {
    std::unique_ptr<std::uint8_t[]> stream(new (std::nothrow)
                                               std::uint8_t[zlib_stream_bound(size)]);
    if (stream == nullptr) {
      result->failure = out_of_memory_line(entry.path);
      return;
    }
    const std::size_t length = compress_to_zlib(compressor, data.get(), size, stream.get());
    // With store_unless_smaller a tie is stored plain: for 1000 bytes a stream of 999 is kept, one
    // of 1000 is not. Without it the stream is kept even when it is longer than the data.
    if (!entry.store_unless_smaller || length < size) {
      result->bytes = std::move(stream);
      result->length = length;
      result->compressed_flag = entry.compressed_flag;
      return;
    }
  }
  // Reached by entries not meant to be compressed and by those whose stream saved nothing; the
  // flag is 0 for both, to match the plain bytes.
  result->bytes = std::move(data);
  result->length = size;
  result->compressed_flag = 0;
}
