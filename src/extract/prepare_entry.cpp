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

// Takes bytes (and blocks of the spare ones) for the entry before they are
// allocated.
void take_for_entry(memory_charge* charge, std::size_t bytes, std::size_t blocks = 0) {
  if (charge != nullptr && !take_memory(*charge, bytes, blocks)) throw preparing_stopped{};
}

void give_back_for_entry(memory_charge* charge, std::size_t bytes, std::size_t blocks = 0) {
  if (charge != nullptr) give_back_memory(*charge, bytes, blocks);
}

// Data of at least this many bytes go into a spare block while entries are
// prepared side by side: a block of their own size this large would be
// mapped and unmapped for them, which the workers' page faults wait on.
// Smaller ones come from the heap, which reuses its pages.
constexpr std::uint32_t spare_block_worth = 1u << 20;

// A block for `bytes` bytes of an entry's, taken from its charge first: a
// spare block when the pool runs and they are worth one, else one of their
// own size, so that a small entry never makes the process take a whole
// block.
block_ptr take_block_for(memory_charge* charge, std::uint32_t bytes) {
  const bool spare = charge != nullptr && bytes >= spare_block_worth && bytes <= max_inflated_size;
  take_for_entry(charge, bytes, spare ? 1 : 0);
  if (!spare) return allocate_block(bytes);
  block_ptr block = take_spare_block();
  hold_only(block, bytes, bytes);
  return block;
}

// An entry's swizzled picture: its pixels' bytes, taken from the charge,
// and whether it is still held.
struct picture_taken {
  std::uint32_t bytes = 0;
  std::size_t blocks = 0;
  std::weak_ptr<std::uint8_t[]> block;
};

// Pictures are taken as take_block_for takes data; alone, a spare block is
// reused when one is there (its pages already the process's).
picture_source entry_pictures(memory_charge* charge, picture_taken* taken) {
  return [charge, taken](std::uint32_t bytes) {
    block_ptr block;
    if (charge == nullptr && bytes > 0 && bytes <= max_inflated_size) {
      block = take_spare_block_if_any();
    }
    if (!block) block = take_block_for(charge, bytes);
    taken->bytes = bytes;
    taken->blocks = charge != nullptr && block.get_deleter().spare ? 1 : 0;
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

  // The stored bytes go into a block of their own size, or a spare one for
  // large data side by side (take_block_for): only what is read is charged.
  entry_buffer data;
  data.bytes = take_block_for(charge, held);
  // Data larger than a block are held whole beside what the others hold,
  // beyond the budget when the loop needs them: the pages the spare blocks
  // keep go back once they are taken (while they are held, no more are
  // kept: keep_spare_pages_within).
  if (charge != nullptr && held > max_inflated_size) give_back_spare_pages();
  if (held > 0) {
    std::optional<std::uint32_t> read =
        read_archive(archive, result, entry.data_offset, data.bytes.get(), held);
    if (!read) return result;
    data.length = *read;
  }
  give_back_for_entry(charge, held - data.length);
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
    // block only once the fast inflater could not do with that. Once it is
    // inflated, the entry holds the bytes written into the block, its
    // stored bytes gone.
    const std::uint32_t request = inflation_request(data.bytes.get(), data.length);
    take_for_entry(charge, request, 1);
    std::size_t room = request;
    const std::size_t stored_bytes = data.length;
    const std::size_t stored_blocks = data.bytes.get_deleter().spare ? 1 : 0;
    const std::uint8_t* const stored = data.bytes.get();
    block_ptr output = take_spare_block();
    // Of what an earlier entry left in the block, only the pages of the
    // room taken stay; they may all be written.
    if (charge != nullptr) hold_only(output, request, request);
    inflate_outcome outcome = inflate_buffer(data, std::move(output), request, [charge, &room] {
      take_for_entry(charge, max_inflated_size - room);
      room = max_inflated_size;
    });
    if (data.bytes.get() != stored) {
      // The stored bytes' block is back with the spare ones already; of
      // the inflation's, only the pages of what it holds stay.
      if (charge != nullptr) hold_only(data.bytes, static_cast<std::uint32_t>(room), data.length);
      give_back_for_entry(charge, stored_bytes + room - data.length, stored_blocks);
    } else {
      give_back_for_entry(charge, room, 1);  // not even started: its block is spare again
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
  prepare_texture(block, length, stored_name, result, entry_pictures(charge, &picture));
  std::size_t texture_bytes = result.held_bytes - before;
  if (picture.bytes > 0 && picture.block.expired()) {
    // No file holds the picture (a refusal, a run's end).
    give_back_for_entry(charge, picture.bytes, picture.blocks);
  } else {
    texture_bytes -= std::min<std::size_t>(texture_bytes, picture.bytes);  // taken already
  }
  // The texture's headers, once they are made.
  take_for_entry(charge, texture_bytes);
  return result;
}
