/*
 * Builds the list of entries that the writer follows, either from the files found or from the
 * table of an original archive. Both planners check names and sizes, settle which files are
 * texture copies, and append one pack_entry at a time to the plan. The plain one needs the
 * decisions on copies before it makes entries, because they set the order and leave files out; the
 * other makes its entries first and hands the whole plan over for those decisions. A status other
 * than status_ok means the plan may be partly filled and must not be written.
 */
#include "pack/pack_planning.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "archive/archive_format.h"
#include "files/file_io.h"
#include "names/path_safety.h"
#include "names/printable_name.h"
#include "pack/like_original.h"
#include "pack/prepare_pack_entry.h"
#include "pack/stored_name.h"
#include "pack/texture_copies.h"
#include "run_end/run_report.h"

namespace {

// The most an entry's 32-bit length can say.
constexpr std::uint64_t largest_entry = 0xFFFFFFFFu;

// Returns the status of the report, so a planner can end the run by returning this call.
int refuse_size(const std::string& path, std::uint64_t size) {
  return report_run_end(
      "Refusing %s: its %llu bytes are more than an entry holds (4 GiB less a byte)\n",
      printable_name(path.c_str()).c_str(), static_cast<unsigned long long>(size));
}

}  // namespace

int plan_plain_pack(const std::vector<found_file>& files, int level, bool write_back, bool opaque,
                    pack_plan* plan) {
  plain_copy_decisions decisions;
  if (const int status = decide_plain_copies(files, write_back, opaque, &decisions);
      status != status_ok) {
    return status;
  }
  const std::unordered_set<std::string>& copies = decisions.copies;
  const std::unordered_set<std::string>& shadowed = decisions.packed_last;

  // A file at a texture's name that is not its copy goes after every other
  // file, so that the unpack writes it over the copy, as it stood.
  std::vector<const found_file*> order;
  // Two passes keep the order found within each group: files a, b and c with b in packed_last are
  // planned as a, c, b.
  for (const found_file& file : files) {
    if (shadowed.count(file.name) == 0) order.push_back(&file);
  }
  for (const found_file& file : files) {
    if (shadowed.count(file.name) > 0) order.push_back(&file);
  }
  for (const found_file* found : order) {
    const found_file& file = *found;
    // Left out before the checks below, so a copy that is not packed cannot end the run by its
    // name or its size.
    if (copies.count(file.name) > 0) continue;
    if (file.name.size() > max_name_length) {
      return report_run_end("Refusing %s: name of %zu bytes is longer than %u\n",
                            printable_name(file.name.c_str()).c_str(), file.name.size(),
                            max_name_length);
    }
    if (!path_stays_inside(file.name)) {
      return refuse_leaving(file.name);
    }
    // A file of 4294967295 bytes still passes; one byte more no longer fits the 32-bit length.
    if (file.size > largest_entry) return refuse_size(file.name, file.size);
    pack_entry entry;
    entry.path = file.name;
    entry.name = file.name;
    entry.size = file.size;
    entry.identity = file.identity;
    // Both conditions must hold for a 1: level 0 stores everything, and data too large for the
    // unpack to inflate whole are stored at any level, here without a warning.
    entry.compressed_flag = level > 0 && is_held_whole(file.size) ? 1 : 0;
    entry.store_unless_smaller = true;
    // Comes after the entry's own fields are set, since the write-back is planned on top of them.
    for (const copy_write_back& back : decisions.write_backs) {
      if (back.container == file.name) plan_texture_write_back(back, opaque, &entry);
    }
    plan->entries.push_back(std::move(entry));
  }
  // The count of entries has the same 32-bit bound as a length.
  if (plan->entries.size() > largest_entry) {
    return report_run_end("Refusing to pack %zu files: an archive holds at most %llu\n",
                          plan->entries.size(), static_cast<unsigned long long>(largest_entry));
  }
  return status_ok;
}

int plan_like_pack(const std::string& original, const std::vector<found_file>& files,
                   const std::vector<unpackable_item>& unpackable, bool write_back, bool opaque,
                   pack_plan* plan) {
  const int fd = open_for_reading(original.c_str());
  if (fd < 0) {
    return report_run_end("Could not open %s (%s)\n", printable_name(original.c_str()).c_str(),
                          std::strerror(errno));
  }
  original_archive layout;
  const int read_status = read_original_archive(original, fd, &layout);
  // Closed before the status is looked at, so that the descriptor is released on failure too. The
  // plan keeps the original's path, not this descriptor.
  close_file(fd);
  if (read_status != status_ok) return read_status;
  plan->header_unused = layout.header_unused;
  plan->original = original;
  plan->data_alignment = layout.data_alignment;
  plan->trailer_offset = layout.trailer_offset;
  plan->trailer_length = layout.size - layout.trailer_offset;

  // The unpack writes each file for the last entry that names it; an
  // earlier entry's file is gone by the end, its texture copy is not.
  std::unordered_map<std::string, std::size_t> last_writer;
  // Later indexes overwrite earlier ones: entries a, b, a leave a at 2 and b at 1. The key is the
  // name as the unpack writes it, so two spellings of one file meet here.
  for (std::size_t i = 0; i < layout.entries.size(); ++i)
    last_writer[written_file(layout.entries[i].name)] = i;

  std::unordered_set<std::string> packed;
  std::unordered_set<std::string> copies;
  for (std::size_t index = 0; index < layout.entries.size(); ++index) {
    const original_entry& found = layout.entries[index];
    pack_entry entry;
    entry.name = found.name;
    entry.unused = found.unused;
    // The file is looked for under the bytes before the first NUL, while entry.name keeps the
    // whole record to be written back unchanged.
    entry.path = name_before_nul(entry.name);
    // Tested before the path may be replaced by the original's below, so an entry whose data come
    // from the original is held to the same rule.
    if (!path_stays_inside(entry.path)) {
      return report_run_end("%s: entry %zu: path %s leaves the current directory\n",
                            printable_name(original.c_str()).c_str(), index,
                            printable_name(entry.path.c_str()).c_str());
    }
    const std::string written = written_file(entry.name);
    // Noted for both kinds of entry, as the warnings at the end ask only whether a name belongs to
    // the original.
    packed.insert(written);
    // With entries a, b, a this holds for index 0 alone: index 2 gets the file on disk, and index
    // 0 keeps its old bytes.
    if (last_writer[written] != index) {
      // The file at its name is a later entry's: this one's stored bytes
      // come from the original as they are.
      entry.from_original = true;
      entry.path = original;
      entry.original_offset = found.fields.data_offset;
      // The bytes the original really holds, which are fewer than the stored length its table
      // gives when the entry is cut short.
      entry.size = stored_bytes_held(layout, found.fields);
      entry.compressed_flag = found.fields.compressed;
      plan->entries.push_back(std::move(entry));
      continue;
    }
    path_info info;
    if (!inspect_path(entry.path, &info)) {
      return report_run_end("Could not open %s (%s)\n", printable_name(entry.path.c_str()).c_str(),
                            std::strerror(errno));
    }
    if (info.kind != path_kind::file) {
      if (info.kind == path_kind::folder) {
        return report_run_end("Could not read %s (%s)\n",
                              printable_name(entry.path.c_str()).c_str(), std::strerror(EISDIR));
      }
      return report_run_end("Refusing %s: %s is not packed\n",
                            printable_name(entry.path.c_str()).c_str(), kind_words(info.kind));
    }
    if (info.size > largest_entry) return refuse_size(entry.path, info.size);
    entry.original_data_offset = found.fields.data_offset;
    entry.original_stored_size = stored_bytes_held(layout, found.fields);
    // Saved apart from compressed_flag, which may be cleared further down; the original's bytes
    // can only be read rightly with the original's flag.
    entry.original_compressed_flag = found.fields.compressed;
    entry.size = info.size;
    entry.identity = info.identity;
    entry.compressed_flag = found.fields.compressed;
    // An entry cut short gets this line and no original_path, so its stream is not judged as well.
    // A stored entry that is whole has no stream to judge.
    if (stored_bytes_held(layout, found.fields) < found.fields.stored_length) {
      warn("%s: entry %zu of %s is cut short there; the file is packed whole\n",
           printable_name(entry.path.c_str()).c_str(), index,
           printable_name(original.c_str()).c_str());
    } else if (found.fields.compressed != 0) {
      // Whether the original's unpack of it was whole is judged beside
      // the packing, on the workers.
      entry.original_path = original;
      entry.original_stream_offset = found.fields.data_offset;
      entry.original_stream_length = found.fields.stored_length;
      entry.damaged_line =
          format_line("%s: entry %zu of %s is damaged there; the file is packed whole\n",
                      printable_name(entry.path.c_str()).c_str(), index,
                      printable_name(original.c_str()).c_str());
      entry.cut_at_limit_line = format_line(
          "%s: entry %zu of %s inflates to more than %u bytes there; the file is packed as it "
          "stands\n",
          printable_name(entry.path.c_str()).c_str(), index,
          printable_name(original.c_str()).c_str(), max_inflated_size);
    }
    if (entry.compressed_flag != 0 && !is_held_whole(entry.size)) {
      warn("%s: stored, not compressed: its %llu bytes are more than dunmarrow inflates (%u)\n",
           printable_name(entry.path.c_str()).c_str(), static_cast<unsigned long long>(entry.size),
           max_inflated_size);
      // The other mode stores such a file silently; here the original's flag asked for
      // compression, so the change is said. Only the flag is cleared, and the file is still packed
      // whole.
      entry.compressed_flag = 0;
    }
    plan->entries.push_back(std::move(entry));
  }

  // Needs every entry in the plan, and fills copies, which the count of files left out reads
  // below.
  if (const int status = decide_like_copies(write_back, opaque, plan, &copies); status != status_ok)
    return status;

  for (const unpackable_item& item : unpackable) {
    if (packed.count(item.name) == 0) warn_unpackable(item);
  }
  std::size_t left_out = 0;
  for (const found_file& file : files) {
    // Files a, b and c, with a an entry and b a copy, leave one file out: c. None left out prints
    // nothing, and a file left out does not stop the pack.
    if (packed.count(file.name) == 0 && copies.count(file.name) == 0) ++left_out;
  }
  if (left_out == 1) {
    warn("1 file is not an entry of %s and was left out\n",
         printable_name(original.c_str()).c_str());
  } else if (left_out > 1) {
    warn("%zu files are not entries of %s and were left out\n", left_out,
         printable_name(original.c_str()).c_str());
  }
  return status_ok;
}
