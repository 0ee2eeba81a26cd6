#include "pack/texture_copies.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "archive/zlib_inflate.h"
#include "files/file_io.h"
#include "names/printable_name.h"
#include "pack/entry_reading.h"
#include "pack/pack_sources.h"
#include "pack/stored_name.h"
#include "pack/walked_file.h"
#include "picture/picture_write_back.h"
#include "run_end/run_report.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"
#include "texture/texture_write_back.h"

namespace {

// A copy larger than this is never a container's texture (containers of
// up to 20 MiB are judged): only its first bytes are read, to tell a DDS or
// a bitmap from any other file.
constexpr std::uint64_t largest_copy = 64ull << 20;
constexpr std::size_t copy_head = 256;

// The blocks a plan reads containers and copies into, one of each for the
// whole plan: reading each into a block of its own would leave the heap
// scattered with freed blocks of every size, which the run holds on to.
// replaced names a file found replaced since it was looked at, which ends
// the run.
struct read_blocks {
  std::vector<std::uint8_t> container;
  std::vector<std::uint8_t> copy;
  std::vector<std::uint8_t> inflated;  // an original's compressed container, inflated
  std::string replaced;
};

// The first count bytes of the file (all of it when count is its size),
// opened as every file the plan found is (open_walked_file), so that a link
// or another file put at its name since it was seen is never read.
bool read_head(const std::string& path, const file_identity& seen, std::uint64_t count,
               std::vector<std::uint8_t>* data, read_blocks& blocks) {
  bool replaced = false;
  const int fd = open_walked_file(path, seen, &replaced);
  if (fd < 0) {
    if (replaced) blocks.replaced = path;
    return false;
  }
  data->resize(static_cast<std::size_t>(count));
  const std::int64_t got = read_at(fd, 0, data->data(), data->size());
  close_file(fd);
  return got == static_cast<std::int64_t>(count);
}

// The name a container's copy goes to, when the file is a container of a
// texture whose copy could be judged (20 MiB at most, as the unpack holds
// one); *data points at its bytes in blocks.container until the next read.
std::optional<std::string> copy_name_of(const std::string& path, const file_identity& seen,
                                        const std::string& stored_name, std::uint64_t size,
                                        read_blocks& blocks, shared_block* data) {
  if (size < 4 || size > max_inflated_size) return std::nullopt;
  if (!read_head(path, seen, size, &blocks.container, blocks) ||
      !begins_phyr_container(blocks.container.data(), size)) {
    return std::nullopt;
  }
  const std::optional<texture_tag> tag =
      find_texture_tag(blocks.container.data(), static_cast<std::uint32_t>(size));
  if (!tag) return std::nullopt;
  *data = shared_block(shared_block(), blocks.container.data());
  return name_before_nul(texture_file_name(stored_name, tag->kind));
}

// For an entry taken from the original as it is: the container its
// stored bytes make when the unpack inflates them whole, and the name its
// copy goes to; *data and *size point at its bytes in blocks until the
// next read. Nothing when the entry is no such container, or its stream
// does not inflate whole (the unpack then writes what it can, and the copy
// is not judged).
std::optional<std::string> original_copy_name_of(const pack_entry& entry, read_blocks& blocks,
                                                 shared_block* data, std::uint64_t* size) {
  if (entry.size < 4 || entry.size > max_inflated_size) return std::nullopt;
  const int fd = open_for_reading(entry.path.c_str());
  if (fd < 0) return std::nullopt;
  blocks.container.resize(static_cast<std::size_t>(entry.size));
  const std::int64_t got =
      read_at(fd, entry.original_offset, blocks.container.data(), blocks.container.size());
  close_file(fd);
  if (got != static_cast<std::int64_t>(entry.size)) return std::nullopt;
  std::uint8_t* bytes = blocks.container.data();
  std::uint32_t length = static_cast<std::uint32_t>(entry.size);
  if (entry.compressed_flag != 0) {
    blocks.inflated.resize(max_inflated_size);
    const inflate_result inflated = inflate_with_zlib(bytes, length, blocks.inflated.data());
    if (!inflated.started || inflated.outcome != inflate_outcome::complete) return std::nullopt;
    bytes = blocks.inflated.data();
    length = inflated.length;
  }
  if (!begins_phyr_container(bytes, length)) return std::nullopt;
  const std::optional<texture_tag> tag = find_texture_tag(bytes, length);
  if (!tag) return std::nullopt;
  *data = shared_block(shared_block(), bytes);
  *size = length;
  return name_before_nul(texture_file_name(entry.name, tag->kind));
}

struct judged_copy {
  texture_write_back result;
  write_back_counts counts;
  bool other_size = false;  // a picture of another size: an export of something else
  std::uint64_t copy_size = 0;
  file_identity copy_identity;
  bool too_large = false;  // only the copy's head was read
};

// The copy at copy_path against the container's bytes.
std::optional<judged_copy> judge_copy(const shared_block& container, std::uint64_t container_size,
                                      const std::string& stored_name, const std::string& copy_path,
                                      bool opaque, read_blocks& blocks) {
  path_info info;
  if (!inspect_path(copy_path, &info) || info.kind != path_kind::file) return std::nullopt;
  judged_copy judged;
  judged.copy_size = info.size;
  judged.copy_identity = info.identity;
  judged.too_large = info.size > largest_copy;
  std::vector<std::uint8_t>& copy = blocks.copy;
  if (!read_head(copy_path, info.identity, judged.too_large ? copy_head : info.size, &copy,
                 blocks)) {
    return std::nullopt;
  }
  picture_back back = write_picture_back(container, static_cast<std::uint32_t>(container_size),
                                         stored_name, {copy.data(), copy.size()}, opaque, false);
  judged.result = std::move(back.result);
  judged.counts = {back.encoded, back.largest_level, back.kept_alpha, back.memory};
  judged.other_size = back.other_size;
  if (judged.too_large && judged.result.verdict != write_back_verdict::not_a_copy &&
      judged.result.verdict != write_back_verdict::no_copy) {
    judged.result.verdict = write_back_verdict::refused;
    judged.result.what =
        format_line("a file of %llu bytes", static_cast<unsigned long long>(info.size));
    judged.result.holds =
        format_line("a texture of %llu", static_cast<unsigned long long>(container_size));
  }
  return judged;
}

std::string copy_refusal_line(const std::string& copy, const std::string& container,
                              const std::string& what, const std::string& holds) {
  return format_line("Refusing %s: %s, but its container %s holds %s\n",
                     printable_name(copy.c_str()).c_str(), what.c_str(),
                     printable_name(container.c_str()).c_str(), holds.c_str());
}

int refuse_copy(const std::string& copy, const std::string& container, const std::string& what,
                const std::string& holds) {
  return report_run_end("%s", copy_refusal_line(copy, container, what, holds).c_str());
}

int refuse_judged(const judged_copy& judged, const std::string& copy,
                  const std::string& container) {
  const texture_write_back& result = judged.result;
  if (result.verdict == write_back_verdict::not_a_copy) {
    return refuse_copy(copy, container,
                       result.kind == "ARGB8 pixels" ? "not a bitmap" : "not a DDS file",
                       result.kind);
  }
  return refuse_copy(copy, container, result.what, result.holds);
}

// Runs the reading and judging of a container and its copy. Memory that
// cannot be had for them ends the run with the packer's line for it,
// naming the container; a file found replaced, with the line of a file
// replaced after it was found (walked_file.h).
template <class Work>
int judge_safely(const std::string& name, read_blocks& blocks, Work work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    return report_run_end("%s", out_of_memory_line(name).c_str());
  }
  if (!blocks.replaced.empty()) {
    return report_run_end("%s", walked_file_failure(blocks.replaced, true).c_str());
  }
  return status_ok;
}

// The name a user gives an export of a copy: BASE.png beside it, the copy's
// name with .png for .dds or .bmp. dunmarrow never writes one.
std::string export_name_of(const std::string& copy) {
  return copy.substr(0, copy.size() - 4) + ".png";
}

int refuse_both(const std::string& copy, const std::string& exported,
                const std::string& container) {
  return report_run_end(
      "Refusing %s and %s: both differ from the texture of %s, and only one can go back\n",
      printable_name(copy.c_str()).c_str(), printable_name(exported.c_str()).c_str(),
      printable_name(container.c_str()).c_str());
}

// An export that goes back, or leaves its container as it is: judged, of
// the container's size and a picture. Anything else at its name is a file
// of its own.
bool is_export(const std::optional<judged_copy>& exported) {
  return exported && !exported->other_size &&
         exported->result.verdict != write_back_verdict::no_copy &&
         exported->result.verdict != write_back_verdict::not_a_copy;
}

// One container that writes a copy name, and what its conversion makes of
// the file there.
struct copy_writer {
  std::string container;
  judged_copy judged;
};

// A container stored under its own copy's name (pic.dds holding a DXT1
// container): the unpack writes the copy over it, so the file there is the
// copy, not the container. When it is still the copy the conversion
// writes, the entry's bytes come from the original as they are; an edit of
// it has no container to go into, and ends the run.
int take_own_copy_from_original(const std::string& original, bool opaque, pack_entry& entry,
                                read_blocks& blocks) {
  pack_entry stored = entry;
  stored.from_original = true;
  stored.path = original;
  stored.original_offset = entry.original_data_offset;
  stored.size = entry.original_stored_size;
  stored.compressed_flag = entry.original_compressed_flag;
  shared_block data;
  std::uint64_t size = 0;
  std::optional<std::string> copy;
  std::optional<judged_copy> judged;
  const int status = judge_safely(entry.name, blocks, [&] {
    copy = original_copy_name_of(stored, blocks, &data, &size);
    if (copy && written_file(*copy) == written_file(entry.name)) {
      judged = judge_copy(data, size, entry.name, entry.path, opaque, blocks);
    }
  });
  if (status != status_ok || !judged) return status;
  const write_back_verdict verdict = judged->result.verdict;
  // The container itself put back at its name is packed as it stands.
  if (verdict == write_back_verdict::not_a_copy && judged->copy_size >= 4 &&
      blocks.copy.size() >= 4 && std::memcmp(blocks.copy.data(), "PHYR", 4) == 0) {
    return status_ok;
  }
  if (verdict != write_back_verdict::same && verdict != write_back_verdict::no_copy) {
    return report_run_end(
        "Refusing %s: the unpack writes the copy of its container over it, so an edit there "
        "cannot go back\n",
        printable_name(entry.path.c_str()).c_str());
  }
  entry = stored;
  entry.original_path.clear();
  entry.damaged_line.clear();
  entry.cut_at_limit_line.clear();
  return status_ok;
}

}  // namespace

void plan_texture_write_back(const copy_write_back& back, bool opaque, pack_entry* entry) {
  entry->texture_copy = back.copy;
  entry->texture_copy_size = back.copy_size;
  entry->texture_copy_identity = back.copy_identity;
  entry->texture_copy_memory = back.counts.memory;
  entry->texture_copy_opaque = opaque;
}

int decide_plain_copies(const std::vector<found_file>& files, bool write_back, bool opaque,
                        plain_copy_decisions* decisions) {
  std::unordered_set<std::string> names;
  for (const found_file& file : files) names.insert(file.name);
  std::map<std::string, std::vector<copy_writer>> writers;    // by copy name, in the order found
  std::map<std::string, std::vector<copy_writer>> exporters;  // the exports beside them
  std::map<std::string, int> containers_at;                   // containers by copy name
  read_blocks blocks;
  for (const found_file& file : files) {
    bool candidate = false;
    for (const std::string& texture_name : texture_file_names(file.name)) {
      const std::string name = name_before_nul(texture_name);
      candidate = candidate || (name != file.name &&
                                (names.count(name) > 0 || names.count(export_name_of(name)) > 0));
    }
    if (!candidate) continue;
    shared_block data;
    std::optional<std::string> copy;
    std::optional<judged_copy> judged;
    std::optional<judged_copy> exported;
    const int status = judge_safely(file.name, blocks, [&] {
      copy = copy_name_of(file.name, file.identity, file.name, file.size, blocks, &data);
      if (!copy || *copy == file.name) return;
      const std::string export_name = export_name_of(*copy);
      if (export_name != file.name && names.count(export_name) > 0) {
        exported = judge_copy(data, file.size, file.name, export_name, opaque, blocks);
        if (exported) std::vector<std::uint8_t>().swap(exported->result.texture);
      }
      if (names.count(*copy) > 0) {
        judged = judge_copy(data, file.size, file.name, *copy, opaque, blocks);
      }
    });
    if (status != status_ok) return status;
    // Containers whose conversion writes the copy name (a file there
    // judged as more than no copy).
    if ((judged && judged->result.verdict != write_back_verdict::no_copy) ||
        (exported && exported->result.verdict != write_back_verdict::no_copy)) {
      ++containers_at[*copy];
    }
    if (is_export(exported)) exporters[*copy].push_back({file.name, std::move(*exported)});
    if (!judged || judged->result.verdict == write_back_verdict::no_copy) continue;
    std::vector<std::uint8_t>().swap(
        judged->result.texture);  // put back when the entry is prepared
    writers[*copy].push_back({file.name, std::move(*judged)});
  }

  for (auto& [copy, by] : writers) {
    const copy_writer& last = by.back();
    if (last.judged.result.verdict == write_back_verdict::same) {
      decisions->copies.insert(copy);
      continue;
    }
    bool written_earlier = false;
    for (const copy_writer& writer : by) {
      written_earlier = written_earlier || writer.judged.result.verdict == write_back_verdict::same;
    }
    // With two containers or more at one copy name, the walk's order need
    // not be the one the copy was written in: an edit stays a file of its
    // own rather than go into a container it may not have come from.
    if (written_earlier || by.size() > 1 || !write_back ||
        last.judged.result.verdict == write_back_verdict::not_a_copy) {
      decisions->packed_last.insert(copy);
    } else if (last.judged.result.verdict == write_back_verdict::refused) {
      return refuse_judged(last.judged, copy, last.container);
    } else {
      decisions->copies.insert(copy);
      decisions->write_backs.push_back({last.container, copy, last.judged.copy_size,
                                        last.judged.copy_identity, last.judged.counts});
    }
  }

  // An export goes back in place of its copy, for a copy name one
  // container writes; where more do, it stays a file of its own.
  for (const auto& [copy, by] : exporters) {
    const copy_writer& exporter = by.front();
    if (containers_at[copy] > 1 || !write_back) continue;
    const std::string export_name = export_name_of(copy);
    const texture_write_back& result = exporter.judged.result;
    if (result.verdict == write_back_verdict::refused) {
      return refuse_judged(exporter.judged, export_name, exporter.container);
    }
    for (const copy_write_back& back : decisions->write_backs) {
      if (back.copy == copy && result.verdict == write_back_verdict::written_back)
        return refuse_both(copy, export_name, exporter.container);
    }
    // Beside a copy kept as a file of its own, it is one too.
    if (decisions->packed_last.count(copy) > 0) continue;
    decisions->copies.insert(export_name);
    if (result.verdict != write_back_verdict::written_back) continue;
    decisions->write_backs.push_back({exporter.container, export_name, exporter.judged.copy_size,
                                      exporter.judged.copy_identity, exporter.judged.counts});
  }
  return status_ok;
}

int decide_like_copies(bool write_back, bool opaque, pack_plan* plan,
                       std::unordered_set<std::string>* copies) {
  // Who writes each name last in the unpack of the new archive: an entry's
  // file, or the copy of the container at that index, judged as soon as
  // it is found (the container is read once) and judged again if a later
  // container writes the name.
  struct last_writer {
    std::size_t entry = 0;
    std::optional<judged_copy> judged;  // set for a copy whose file stands there
    bool copy = false;
    bool of_original = false;             // the copy of an entry taken from the original as it is
    std::optional<judged_copy> exported;  // an export beside the copy (no entry's file)
  };
  std::map<std::string, last_writer> last;
  std::unordered_set<std::string> entry_files;
  for (const pack_entry& entry : plan->entries) entry_files.insert(written_file(entry.name));
  read_blocks blocks;
  for (std::size_t i = 0; i < plan->entries.size(); ++i) {
    const pack_entry& entry = plan->entries[i];
    last[written_file(entry.name)] = {i, std::nullopt, false, false, std::nullopt};
    if (entry.from_original) {
      // Its bytes are the original's as they are, not a container in the
      // folder; an edit of its copy cannot go back into them, but must not
      // vanish unsaid either.
      shared_block data;
      std::uint64_t size = 0;
      std::optional<std::string> copy;
      std::optional<judged_copy> judged;
      const int status = judge_safely(entry.name, blocks, [&] {
        copy = original_copy_name_of(entry, blocks, &data, &size);
        if (copy && written_file(*copy) != written_file(entry.name)) {
          judged = judge_copy(data, size, entry.name, *copy, opaque, blocks);
        }
      });
      if (status != status_ok) return status;
      if (!copy) {
        // No container the unpack converts: the file at either name its
        // copy could take stays unjudged.
        for (const std::string& texture_name : texture_file_names(entry.name)) {
          last[written_file(texture_name)] = {i, std::nullopt, true, false, std::nullopt};
        }
        continue;
      }
      if (written_file(*copy) == written_file(entry.name)) continue;
      if (judged) std::vector<std::uint8_t>().swap(judged->result.texture);
      last[written_file(*copy)] = {i, std::move(judged), true, true, std::nullopt};
      continue;
    }
    bool candidate = false;
    bool own_name = false;  // its copy could go to its own name
    for (const std::string& texture_name : texture_file_names(entry.name)) {
      path_info info;
      const std::string name = name_before_nul(texture_name);
      candidate = candidate || (name != entry.path && (inspect_path(name, &info) ||
                                                       inspect_path(export_name_of(name), &info)));
      own_name = own_name || written_file(texture_name) == written_file(entry.name);
    }
    if (own_name) {
      if (const int status =
              take_own_copy_from_original(plan->original, opaque, plan->entries[i], blocks);
          status != status_ok) {
        return status;
      }
      if (plan->entries[i].from_original) continue;
    }
    if (!candidate) continue;
    shared_block data;
    std::optional<std::string> copy;
    std::optional<judged_copy> judged;
    std::optional<judged_copy> exported;
    bool written_elsewhere = false;  // the copy is a file of another name than the entry's
    const int status = judge_safely(entry.path, blocks, [&] {
      copy = copy_name_of(entry.path, entry.identity, entry.name, entry.size, blocks, &data);
      written_elsewhere = copy && written_file(*copy) != written_file(entry.name);
      if (!written_elsewhere) return;
      judged = judge_copy(data, entry.size, entry.name, *copy, opaque, blocks);
      const std::string export_name = export_name_of(*copy);
      if (entry_files.count(written_file(export_name)) == 0) {
        exported = judge_copy(data, entry.size, entry.name, export_name, opaque, blocks);
      }
    });
    if (status != status_ok) return status;
    if (!written_elsewhere) continue;
    // The texture is put back when the entry is prepared: none is held
    // meanwhile.
    if (judged) std::vector<std::uint8_t>().swap(judged->result.texture);
    if (exported) std::vector<std::uint8_t>().swap(exported->result.texture);
    last[written_file(*copy)] = {i, std::move(judged), true, false, std::move(exported)};
  }

  for (auto& [name, writer] : last) {
    if (!writer.copy) continue;
    copies->insert(name);
    pack_entry& container = plan->entries[writer.entry];
    std::optional<judged_copy> judged = writer.judged;
    std::string source = name;  // the file that goes back: the copy, or its export
    const bool copy_edited = judged && judged->result.verdict != write_back_verdict::no_copy &&
                             judged->result.verdict != write_back_verdict::same;
    if (is_export(writer.exported)) {
      const std::string export_name = export_name_of(name);
      const write_back_verdict verdict = writer.exported->result.verdict;
      if (verdict != write_back_verdict::same && copy_edited) {
        return refuse_both(name, export_name, container.path);
      }
      // Gone back, or the same texture: no file left out.
      copies->insert(export_name);
      if (verdict != write_back_verdict::same) {
        judged = writer.exported;
        source = export_name;
      }
    }
    if (!judged || judged->result.verdict == write_back_verdict::no_copy ||
        judged->result.verdict == write_back_verdict::same) {
      continue;
    }
    if (writer.of_original) {
      warn(
          "Leaving out %s: it differs from the texture of %s, an entry taken from the original as "
          "it is, "
          "as a later entry writes its name again\n",
          printable_name(name.c_str()).c_str(),
          printable_name(name_before_nul(container.name).c_str()).c_str());
      continue;
    }
    if (!write_back) {
      warn("Leaving out %s: it differs from the texture of %s, which --no-write-back keeps\n",
           printable_name(source.c_str()).c_str(), printable_name(container.path.c_str()).c_str());
      continue;
    }
    if (judged->result.verdict != write_back_verdict::written_back) {
      return refuse_judged(*judged, source, container.path);
    }
    plan_texture_write_back(
        {container.path, source, judged->copy_size, judged->copy_identity, judged->counts}, opaque,
        &container);
  }
  return status_ok;
}

std::string put_texture_copy(const pack_entry& entry, std::uint8_t* data, std::size_t size,
                             bool* changed, write_back_counts* counts, std::string* warning) {
  *changed = false;
  bool replaced = false;
  const int fd = open_walked_file(entry.texture_copy, entry.texture_copy_identity, &replaced);
  if (fd < 0) return walked_file_failure(entry.texture_copy, replaced);
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(entry.texture_copy_size));
  const std::string failure =
      read_entry_part(fd, entry.texture_copy, 0, copy.data(), copy.size(), true);
  close_file(fd);
  if (!failure.empty()) return failure;
  // The container's bytes are only read here, and outlive the call.
  const shared_block container(shared_block(), data);
  const picture_back picture =
      write_picture_back(container, static_cast<std::uint32_t>(size), entry.name,
                         {copy.data(), copy.size()}, entry.texture_copy_opaque, true);
  const texture_write_back& back = picture.result;
  if (back.verdict == write_back_verdict::written_back) {
    std::memcpy(data + back.offset, back.texture.data(), back.texture.size());
    *changed = true;
    *counts = {picture.encoded, picture.largest_level, picture.kept_alpha, picture.memory};
    return {};
  }
  if (back.verdict == write_back_verdict::same) {
    // Nothing went in, yet the picture was painted: say so rather than
    // leave it out without a word.
    if (picture.hidden_edit) {
      *warning = format_line(
          "Leaving out %s: it differs from the texture of %s only where that texture is "
          "transparent (--opaque takes the picture's pixels as opaque)\n",
          printable_name(entry.texture_copy.c_str()).c_str(),
          printable_name(entry.path.c_str()).c_str());
    }
    return {};
  }
  if (back.verdict == write_back_verdict::refused) {
    return copy_refusal_line(entry.texture_copy, entry.path, back.what, back.holds);
  }
  return format_line("%s: the file changed while it was read\n",
                     printable_name(entry.texture_copy.c_str()).c_str());
}
