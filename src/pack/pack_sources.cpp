#include "pack/pack_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "extract/archive_format.h"
#include "extract/inflate.h"
#include "pack/stored_name.h"
#include "pack/texture_copies.h"
#include "util/byte_order.h"
#include "util/file_io.h"
#include "util/path_safety.h"
#include "util/printable_name.h"
#include "util/run_report.h"

namespace {

// The most an entry's 32-bit length can say.
constexpr std::uint64_t largest_entry = 0xFFFFFFFFu;

// Table records read from the original at once.
constexpr std::uint32_t table_slice = 32 * 1024;

bool is_excluded(const std::string& name, const path_info& info, const walk_exclusions& excluded) {
  for (const file_identity& identity : excluded.identities) {
    if (same_file(identity, info.identity)) return true;
  }
  return std::find(excluded.names.begin(), excluded.names.end(), name) != excluded.names.end();
}

struct walk_state {
  const walk_exclusions& excluded;
  std::vector<found_file>& files;
  std::vector<unpackable_item>& unpackable;
  std::unordered_set<std::string> seen;
};

// name is the stored name, "" for the current folder itself.
int walk_item(walk_state& walk, const std::string& name, const path_info& info) {
  if (info.kind == path_kind::folder) {
    const std::string path = name.empty() ? "." : name;
    std::vector<std::string> names;
    if (!list_folder(path, &names)) {
      return report_run_end("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(), std::strerror(errno));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& child : names) {
      const std::string child_name = stored_name_below(name, child);
      path_info child_info;
      if (!inspect_path(child_name, &child_info)) {
        return report_run_end("Could not open %s (%s)\n", printable_name(child_name.c_str()).c_str(), std::strerror(errno));
      }
      if (const int status = walk_item(walk, child_name, child_info); status != status_ok) {
        return status;
      }
    }
    return status_ok;
  }
  if (is_excluded(name, info, walk.excluded) || !walk.seen.insert(name).second) return status_ok;
  if (info.kind == path_kind::file) {
    walk.files.push_back({name, info.size});
  } else {
    walk.unpackable.push_back({name, info.kind});
  }
  return status_ok;
}

std::string name_before_nul(const std::string& name) { return name.substr(0, name.find('\0')); }

int refuse_size(const std::string& path, std::uint64_t size) {
  return report_run_end("Refusing %s: its %llu bytes are more than an entry holds (4 GiB less a byte)\n",
                        printable_name(path.c_str()).c_str(), static_cast<unsigned long long>(size));
}

const char* kind_words(path_kind kind) {
  switch (kind) {
    case path_kind::symbolic_link: return "a symbolic link";
    case path_kind::fifo: return "a FIFO";
    case path_kind::device: return "a device";
    case path_kind::socket: return "a socket";
    default: return "an unknown kind of file";
  }
}

struct original_reader {
  const std::string& path;
  int fd = -1;
  std::uint64_t size = 0;

  int read_failed() const {
    return report_run_end("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(), std::strerror(errno));
  }
};

}  // namespace

int walk_paths(const std::vector<std::string>& paths, const walk_exclusions& excluded,
               std::vector<found_file>* files, std::vector<unpackable_item>* unpackable) {
  walk_state walk{excluded, *files, *unpackable, {}};
  for (const std::string& given : paths) {
    std::string name;
    if (!stored_name_of_argument(with_forward_slashes(given), &name)) {
      return report_run_end("Refusing %s: path leaves the current directory\n", printable_name(given.c_str()).c_str());
    }
    path_info info;
    if (!inspect_path(name.empty() ? "." : name, &info)) {
      return report_run_end("Could not open %s (%s)\n", printable_name(given.c_str()).c_str(), std::strerror(errno));
    }
    if (const int status = walk_item(walk, name, info); status != status_ok) return status;
  }
  return status_ok;
}

void warn_unpackable(const unpackable_item& item) {
  warn("Skipping %s: %s is not packed\n", printable_name(item.name.c_str()).c_str(), kind_words(item.kind));
}

int plan_plain_pack(const std::vector<found_file>& files, int level, bool write_back, pack_plan* plan) {
  plain_copy_decisions decisions;
  if (const int status = decide_plain_copies(files, write_back, &decisions); status != status_ok) {
    return status;
  }
  const std::unordered_set<std::string>& copies = decisions.copies;
  const std::unordered_set<std::string>& shadowed = decisions.kept_last;

  // A file at a texture's name that is not its copy goes after every other
  // file, so that the unpack writes it over the copy, as it stood.
  std::vector<const found_file*> order;
  for (const found_file& file : files) {
    if (shadowed.count(file.name) == 0) order.push_back(&file);
  }
  for (const found_file& file : files) {
    if (shadowed.count(file.name) > 0) order.push_back(&file);
  }
  for (const found_file* found : order) {
    const found_file& file = *found;
    if (copies.count(file.name) > 0) continue;
    if (file.name.size() > max_name_length) {
      return report_run_end("Refusing %s: name of %zu bytes is longer than %u\n", printable_name(file.name.c_str()).c_str(),
                            file.name.size(), max_name_length);
    }
    if (!path_stays_inside(file.name)) {
      return report_run_end("Refusing %s: path leaves the current directory\n", printable_name(file.name.c_str()).c_str());
    }
    if (file.size > largest_entry) return refuse_size(file.name, file.size);
    pack_entry entry;
    entry.path = file.name;
    entry.name = file.name;
    entry.size = file.size;
    entry.compressed_flag = level > 0 && file.size <= max_inflated_size ? 1 : 0;
    entry.store_unless_smaller = true;
    for (const copy_write_back& back : decisions.write_backs) {
      if (back.container != file.name) continue;
      entry.texture_copy = back.copy;
      entry.texture_copy_size = back.copy_size;
      ++plan->textures_written_back;
    }
    plan->entries.push_back(std::move(entry));
  }
  if (plan->entries.size() > largest_entry) {
    return report_run_end("Refusing to pack %zu files: an archive holds at most %llu\n",
                          plan->entries.size(), static_cast<unsigned long long>(largest_entry));
  }
  return status_ok;
}

int plan_like_pack(const std::string& original, const std::vector<found_file>& files,
                   const std::vector<unpackable_item>& unpackable, bool write_back, pack_plan* plan) {
  original_reader reader{original};
  reader.fd = open_for_reading(original.c_str());
  if (reader.fd < 0) {
    return report_run_end("Could not open %s (%s)\n", printable_name(original.c_str()).c_str(), std::strerror(errno));
  }
  struct closer {
    int fd;
    ~closer() { close_file(fd); }
  } close_original{reader.fd};
  const std::int64_t size = file_size(reader.fd);
  if (size < 0) return reader.read_failed();
  reader.size = static_cast<std::uint64_t>(size);

  std::uint8_t header[archive_header_size];
  const std::int64_t got = read_at(reader.fd, 0, header, sizeof header);
  if (got < 0) return reader.read_failed();
  if (got < static_cast<std::int64_t>(sizeof header)) {
    return report_run_end("%s: not an archive: shorter than its %zu-byte header\n", printable_name(original.c_str()).c_str(),
                          archive_header_size);
  }
  std::memcpy(plan->header_unused.data(), header, header_unused_size);
  const std::uint32_t count = parse_archive_header(header).entry_count;
  const std::uint64_t held = (reader.size - archive_header_size) / archive_entry_size;
  if (held < count) {
    return report_run_end("%s: the archive ends inside its entry table: %llu of %u entries are there\n",
                          printable_name(original.c_str()).c_str(), static_cast<unsigned long long>(held), count);
  }

  std::vector<std::uint8_t> slice;
  std::unordered_set<std::string> packed;
  std::unordered_set<std::string> copies;
  for (std::uint32_t first = 0; first < count; first += table_slice) {
    const std::uint32_t records = std::min(table_slice, count - first);
    slice.resize(static_cast<std::size_t>(records) * archive_entry_size);
    const std::int64_t slice_got =
        read_at(reader.fd, archive_header_size + std::uint64_t{first} * archive_entry_size,
                slice.data(), slice.size());
    if (slice_got < 0) return reader.read_failed();
    if (static_cast<std::size_t>(slice_got) < slice.size()) {
      return report_run_end("%s: the archive ends inside its entry table: %llu of %u entries are there\n",
                            printable_name(original.c_str()).c_str(),
                            static_cast<unsigned long long>(first + slice_got / archive_entry_size),
                            count);
    }
    for (std::uint32_t k = 0; k < records; ++k) {
      const std::uint32_t index = first + k;
      const std::uint8_t* record = slice.data() + std::size_t{k} * archive_entry_size;
      const archive_entry found = parse_archive_entry(record);
      std::uint8_t length_bytes[name_length_size];
      if (read_at(reader.fd, found.name_offset, length_bytes, sizeof length_bytes) !=
          static_cast<std::int64_t>(sizeof length_bytes)) {
        return report_run_end("%s: the archive ends inside the name of entry %u\n", printable_name(original.c_str()).c_str(),
                              index);
      }
      const std::uint32_t name_length = load_le32(length_bytes);
      if (name_length > max_name_length) {
        return report_run_end("%s: entry %u: name of %u bytes is longer than %u\n", printable_name(original.c_str()).c_str(),
                              index, name_length, max_name_length);
      }
      pack_entry entry;
      entry.name.resize(name_length);
      if (read_at(reader.fd, found.name_offset + name_length_size, entry.name.data(), name_length) !=
          static_cast<std::int64_t>(name_length)) {
        return report_run_end("%s: the archive ends inside the name of entry %u\n", printable_name(original.c_str()).c_str(),
                              index);
      }
      entry.path = name_before_nul(entry.name);
      if (!path_stays_inside(entry.path)) {
        return report_run_end("Refusing %s: path leaves the current directory\n", printable_name(entry.path.c_str()).c_str());
      }
      path_info info;
      if (!inspect_path(entry.path, &info)) {
        return report_run_end("Could not open %s (%s)\n", printable_name(entry.path.c_str()).c_str(), std::strerror(errno));
      }
      if (info.kind != path_kind::file) {
        if (info.kind == path_kind::folder) {
          return report_run_end("Could not read %s (%s)\n", printable_name(entry.path.c_str()).c_str(), std::strerror(EISDIR));
        }
        return report_run_end("Refusing %s: %s is not packed\n", printable_name(entry.path.c_str()).c_str(),
                              kind_words(info.kind));
      }
      if (info.size > largest_entry) return refuse_size(entry.path, info.size);
      entry.size = info.size;
      entry.compressed_flag = found.compressed;
      if (entry.compressed_flag != 0 && entry.size > max_inflated_size) {
        warn("%s: stored, not compressed: its %llu bytes are more than dunmarrow inflates (%u)\n",
             printable_name(entry.path.c_str()).c_str(), static_cast<unsigned long long>(entry.size), max_inflated_size);
        entry.compressed_flag = 0;
      }
      std::memcpy(entry.unused.data(), record + entry_unused_offset, entry_unused_size);
      packed.insert(entry.path);
      plan->entries.push_back(std::move(entry));
    }
  }
  if (const int status = decide_like_copies(write_back, plan, &copies); status != status_ok) return status;

  for (const unpackable_item& item : unpackable) {
    if (packed.count(item.name) == 0) warn_unpackable(item);
  }
  std::size_t left_out = 0;
  for (const found_file& file : files) {
    if (packed.count(file.name) == 0 && copies.count(file.name) == 0) ++left_out;
  }
  if (left_out == 1) {
    warn("1 file is not an entry of %s and was left out\n", printable_name(original.c_str()).c_str());
  } else if (left_out > 1) {
    warn("%zu files are not entries of %s and were left out\n", left_out, printable_name(original.c_str()).c_str());
  }
  return status_ok;
}
