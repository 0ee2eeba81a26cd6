#include "extract/prepare_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "archive/name_record.h"
#include "extract/entry_buffer.h"
#include "extract/inflate.h"
#include "files/file_io.h"
#include "names/path_safety.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"
#include "texture/convert_texture.h"
#include "texture/texture_tag.h"
#include "texture/unswizzle.h"

namespace {

void add_warning(entry_result& result, std::string text) {
  result.effects.emplace_back(stream_line{true, std::move(text), 1});
}

// Gives the result the line that ends the run after a failed read of the
// archive, errno telling why.
void end_at_failed_read(const archive_file& archive, entry_result& result) {
  const int error = errno;
  result.effects.emplace_back(run_end_line{format_line(
      "Could not read %s (%s)\n", printable_name(archive.path).c_str(), std::strerror(error))});
}

// Reads what the archive holds of [offset, offset + count): the count read,
// or nothing after a read error (not the end of the file), when the result
// has been given the line that ends the run.
std::optional<std::uint32_t> read_archive(const archive_file& archive, entry_result& result,
                                          std::uint64_t offset, void* dest, std::uint32_t count) {
  std::int64_t got = read_at(archive.fd, offset, dest, count);
  if (got >= 0) return static_cast<std::uint32_t>(got);
  end_at_failed_read(archive, result);
  return std::nullopt;
}

// The texture of a PHYR entry, if any: its refusal, the conversion's lines,
// and its file or the line that ends the run instead.
void prepare_texture(const shared_block& data, std::uint32_t length, const std::string& stored_name,
                     entry_result& result, const picture_source& pictures) {
  texture_file texture = convert_texture(data, length, stored_name, pictures);
  if (texture.path.empty()) return;
  // The container's file, last in the result, holds the texture too.
  listed_detail& container = std::get<file_to_write>(result.effects.back()).detail;
  container.texture = true;
  container.kind = texture.found.kind;
  container.width = texture.found.width;
  container.height = texture.found.height;
  container.swizzled = texture.swizzled;
  const listed_detail detail = container;
  if (texture.refused) {
    add_warning(result, format_line("Skipping texture of %s: path leaves the current directory\n",
                                    printable_name(stored_name.c_str()).c_str()));
    return;
  }
  if (texture.dropped) return;
  if (texture.diagnostics > 0) {
    result.effects.emplace_back(stream_line{false, unswizzle_diagnostic, texture.diagnostics});
  }
  if (!texture.run_end_line.empty()) {
    result.effects.emplace_back(run_end_line{std::move(texture.run_end_line)});
    return;
  }
  for (const file_part& part : texture.parts) {
    if (part.owner != data) result.held_bytes += part.bytes.size();
  }
  result.effects.emplace_back(file_to_write{.path = std::move(texture.path),
                                            .role = output_role::made_from_named_file,
                                            .entry_name = stored_name.c_str(),
                                            .parts = std::move(texture.parts),
                                            .detail = detail});
}

}  // namespace

namespace {

// Whether the stored entry is copied from the archive when its file is
// written instead of being read here: its first bytes, all it holds when
// shorter, are there and are not "PHYR" (only a texture's data are needed
// in memory). A read error or bytes missing since the archive's size was
// taken leave it to the whole read, which reports them as it does for any
// entry.
bool copied_from_archive(const archive_file& archive, const archive_entry& entry) {
  const std::uint32_t held = bytes_held(archive, entry.data_offset, entry.stored_length);
  const std::uint32_t want = held < 4 ? held : 4;
  std::uint8_t head[4] = {};
  if (want > 0 && read_at(archive.fd, entry.data_offset, head, want) != want) return false;
  return !begins_phyr_container(head, want);
}

// Takes bytes for the entry before they are allocated: blocks kept for
// reuse are freed first rather than wait beside them.
void take_for_entry(memory_charge* charge, std::size_t bytes) {
  if (charge == nullptr) return;
  while (!try_take_memory(*charge, bytes)) {
    if (free_kept_block()) continue;
    if (!take_memory(*charge, bytes)) throw preparing_stopped{};
    return;
  }
}

void give_back_for_entry(memory_charge* charge, std::size_t bytes) {
  if (charge != nullptr) give_back_memory(*charge, bytes);
}

// An inflation block kept for reuse, for `bytes` of it, charged to the
// entry: the bytes first, then what the block holds beyond them already
// (taken over from the kept blocks' charge). Returns the block and adds
// what the entry now holds of it to *taken.
block_ptr take_block_for_entry(memory_charge* charge, std::uint32_t bytes, std::size_t* taken) {
  take_for_entry(charge, bytes);
  block_ptr block = take_inflation_block();
  const std::uint32_t resident = block.get_deleter().resident;
  if (resident > bytes && charge != nullptr) take_memory_now(*charge, resident - bytes);
  *taken += std::max(resident, bytes);
  return block;
}

// An entry's swizzled picture: what its block holds of the charge, its
// pixels' bytes, and whether it is still held.
struct picture_taken {
  std::size_t charged = 0;
  std::uint32_t bytes = 0;
  std::weak_ptr<std::uint8_t[]> block;
};

// Pictures in inflation blocks kept for reuse when one is kept and they
// fit in it (their pages the process's already), else in blocks of their
// own size: a picture never makes the process take a whole inflation
// block; charged to the entry as they are taken.
picture_source kept_block_pictures(memory_charge* charge, picture_taken* taken) {
  return [charge, taken](std::uint32_t bytes) {
    take_for_entry(charge, bytes);
    block_ptr block;
    if (bytes > 0 && bytes <= max_inflated_size) block = take_kept_inflation_block();
    std::size_t held = bytes;
    if (block) {
      // What the block holds beyond the picture is taken over from the
      // kept blocks' charge.
      block_release& release = block.get_deleter();
      if (release.resident > bytes) {
        if (charge != nullptr) take_memory_now(*charge, release.resident - bytes);
        held = release.resident;
      } else {
        release.resident = bytes;
      }
    } else {
      block = allocate_block(bytes);
    }
    taken->charged += held;
    taken->bytes = bytes;
    std::shared_ptr<std::uint8_t[]> picture(std::move(block));
    taken->block = picture;
    return picture;
  };
}

}  // namespace

entry_result prepare_entry(const archive_file& archive, std::uint32_t index,
                           const archive_entry& entry, memory_charge* charge) {
  entry_result result;
  bool cut_short = false;

  std::string stored_name;
  std::uint32_t name_length = 0;
  switch (read_name_record(archive, entry, &stored_name, &name_length)) {
    case name_read::whole:
      break;
    case name_read::cut_short:
      cut_short = true;
      break;
    case name_read::too_long:
      add_warning(result, format_line("Skipping entry %u: name of %u bytes is longer than %u\n",
                                      index, name_length, max_name_length));
      return result;
    case name_read::failed:
      end_at_failed_read(archive, result);
      return result;
  }
  // What is opened, judged and named in every line: the stored name up to
  // its first NUL byte.
  const std::string entry_name = stored_name.c_str();

  if (cut_short && entry_name.empty()) {
    add_warning(result,
                format_line("Skipping entry %u: the archive ends inside its name\n", index));
    return result;
  }
  // Judged before the data are read: a refused entry costs neither the
  // reading nor the memory.
  if (!path_stays_inside(entry_name)) {
    add_warning(result, format_line("Skipping %s: path leaves the current directory\n",
                                    printable_name(entry_name).c_str()));
    return result;
  }

  std::uint32_t held = bytes_held(archive, entry.data_offset, entry.stored_length);
  if (entry.compressed == 0 && copied_from_archive(archive, entry)) {
    if (cut_short || held < entry.stored_length) {
      add_warning(result, format_line("%s: the archive ends inside this entry\n",
                                      printable_name(entry_name).c_str()));
    }
    // The bytes the archive holds, copied into the file when it is written;
    // they give no texture.
    result.effects.emplace_back(file_to_write{
        .path = stored_name,
        .role = output_role::named_file,
        .entry_name = entry_name,
        .parts = {part_from({archive.fd, entry.data_offset, held, archive.path})},
        .detail = {.holding = entry_holding::stored, .stored_length = entry.stored_length}});
    return result;
  }

  // Bytes that fit in an inflation block are read into one kept for reuse,
  // whose pages the process already holds: a fresh block's pages are each
  // faulted in and zeroed by the system. What it holds already is taken
  // over from the kept blocks' charge.
  entry_buffer data;
  take_for_entry(charge, held);
  std::size_t taken = held;
  if (held > 0 && held <= max_inflated_size) {
    data.bytes = take_inflation_block();
    const std::uint32_t resident = data.bytes.get_deleter().resident;
    if (resident > held && charge != nullptr) {
      take_memory_now(*charge, resident - held);
      taken = resident;
    }
  } else {
    data.bytes = allocate_block(held);
  }
  if (held > 0) {
    std::optional<std::uint32_t> read =
        read_archive(archive, result, entry.data_offset, data.bytes.get(), held);
    if (!read) return result;
    data.length = *read;
    block_release& block = data.bytes.get_deleter();
    if (block.inflation && data.length > block.resident) block.resident = data.length;
  }
  if (data.length < entry.stored_length) cut_short = true;

  // A cut entry gets one warning, for the cut: the inflation's trouble
  // follows from it.
  entry_holding holding = entry_holding::stored;
  if (entry.compressed != 0) {
    // A gzip stream begins with its two magic bytes; anything else is
    // inflated as zlib.
    holding = data.length >= 2 && data.bytes.get()[0] == 0x1f && data.bytes.get()[1] == 0x8b
                  ? entry_holding::gzip
                  : entry_holding::zlib;
    // Room for what the stream says it holds, when it says; the whole
    // block only once the fast inflater could not do with that.
    const std::uint32_t request = inflation_request(data.bytes.get(), data.length);
    std::size_t inflation_taken = 0;
    block_ptr output = take_block_for_entry(charge, request, &inflation_taken);
    const std::uint8_t* const stored = data.bytes.get();
    inflate_outcome outcome =
        inflate_buffer(data, std::move(output), request, [charge, &inflation_taken] {
          if (inflation_taken >= max_inflated_size) return;
          take_for_entry(charge, max_inflated_size - inflation_taken);
          inflation_taken = max_inflated_size;
        });
    if (data.bytes.get() != stored) {
      // The stored bytes are gone (their block kept for the next entry,
      // charged there, or freed); of the new block, what it holds.
      block_release& block = data.bytes.get_deleter();
      if (data.length > block.resident) block.resident = data.length;
      give_back_for_entry(charge, taken + inflation_taken - block.resident);
    } else {
      give_back_for_entry(charge, inflation_taken);  // not even started
    }
    if (!cut_short && outcome == inflate_outcome::damaged) {
      add_warning(result, format_line("%s: compressed data damaged or incomplete\n",
                                      printable_name(entry_name).c_str()));
    } else if (!cut_short && outcome == inflate_outcome::cut_at_limit) {
      add_warning(result, format_line("%s: inflated data cut at %u bytes\n",
                                      printable_name(entry_name).c_str(), max_inflated_size));
    }
  }
  if (cut_short) {
    add_warning(result, format_line("%s: the archive ends inside this entry\n",
                                    printable_name(entry_name).c_str()));
  }

  const std::uint32_t length = data.length;
  const shared_block block(std::move(data.bytes));
  result.held_bytes += length;
  // The file is created under the stored name (up to its first NUL byte);
  // its refusal names what is opened.
  result.effects.emplace_back(
      file_to_write{.path = stored_name,
                    .role = output_role::named_file,
                    .entry_name = entry_name,
                    .parts = {part_of(block, {block.get(), length})},
                    .detail = {.holding = holding, .stored_length = entry.stored_length}});
  // Data that do not begin with "PHYR" give no texture (convert_texture).
  // A picture is charged as it is taken; the texture's other bytes (its
  // headers) once they are made.
  if (!begins_phyr_container(block.get(), length)) return result;
  picture_taken picture;
  const std::size_t before = result.held_bytes;
  prepare_texture(block, length, stored_name, result, kept_block_pictures(charge, &picture));
  std::size_t texture_bytes = result.held_bytes - before;
  if (picture.charged > 0 && picture.block.expired()) {
    // No file holds the picture (a refusal, a run's end): its block is
    // back with the kept ones, and charged there.
    give_back_for_entry(charge, picture.charged);
  } else if (picture.charged > 0) {
    texture_bytes = texture_bytes > picture.bytes ? texture_bytes - picture.bytes
                                                  : 0;  // charged with its block
  }
  if (charge != nullptr && texture_bytes > 0) take_memory_now(*charge, texture_bytes);
  return result;
}
