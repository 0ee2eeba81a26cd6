// Packing and unpacking again: the input describes a small tree (names,
// sizes, contents) and a level; the tree is packed twice, without workers
// and by four, and the two archives must be the same bytes; the archive,
// unpacked by extract_archive into a fresh folder, must give back every
// file byte for byte, and neither the pack nor the unpack may say a word.
//
// Input: byte 0 the level (modulo 10); then records, each a byte whose low
// bits pick a folder (0 to 3: none, d, d/e, f) and whose high bits a name
// length (1 to 16), the name's bytes (mapped onto letters, digits, '.',
// '-' and a few Shift-JIS-like high bytes), two bytes of size (little-
// endian, times 16 when the record's first bit 7 is set), and one byte
// seeding the contents (repeating runs or noise, by its low bit).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "extract/extract.h"
#include "fuzz_sandbox.h"
#include "pack/pack_sources.h"
#include "pack/pack_writer.h"
#include "util/run_report.h"

namespace {

namespace fs = std::filesystem;

fuzz_sandbox::sandbox* box = nullptr;

constexpr const char* folders[] = {"", "d/", "d/e/", "f/"};
constexpr char name_bytes[] = "abcXYZ019.-_\x81\x95\xe0";
constexpr std::size_t max_files = 24;

struct tree_file {
  std::string name;
  std::string data;
};

std::vector<tree_file> tree_of(const std::uint8_t* data, std::size_t size, int* level) {
  std::vector<tree_file> files;
  if (size == 0) return files;
  *level = data[0] % 10;
  std::set<std::string> names;
  std::size_t at = 1;
  while (at < size && files.size() < max_files) {
    const std::uint8_t head = data[at++];
    const std::size_t length = 1 + ((head >> 2) & 15);
    if (at + length + 3 > size) break;
    std::string name = std::string("t/") + folders[head & 3];
    for (std::size_t i = 0; i < length; ++i) {
      name += name_bytes[data[at + i] % (sizeof name_bytes - 1)];
    }
    at += length;
    std::size_t bytes = data[at] | (data[at + 1] << 8);
    if (head & 0x40) bytes *= 16;
    const std::uint8_t seed = data[at + 2];
    at += 3;
    // A name that is a folder of another file, "." or "..", or a second
    // file of one name, is no tree a user could have.
    const std::string last = name.substr(name.rfind('/') + 1);
    bool is_a_folder = false;
    for (const char* folder : folders) is_a_folder = is_a_folder || "t/" + std::string(folder) == name + "/";
    if (last == "." || last == ".." || is_a_folder || !names.insert(name).second) continue;
    std::string contents(bytes, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
      state = state * 1103515245u + 12345u;
      contents[i] = (seed & 1) ? static_cast<char>(state >> 16) : static_cast<char>('a' + (i / 7) % 3);
    }
    // A texture container would bring its converted copy along.
    if (contents.compare(0, 4, "PHYR") == 0) contents[0] = 'Q';
    files.push_back({name, contents});
  }
  // A file cannot stand where another file's folder is.
  std::vector<tree_file> kept;
  for (const tree_file& file : files) {
    bool clashes = false;
    for (const tree_file& other : files) {
      clashes = clashes || other.name.compare(0, file.name.size() + 1, file.name + "/") == 0;
    }
    if (!clashes) kept.push_back(file);
  }
  return kept;
}

void make_tree(const fs::path& root, const std::vector<tree_file>& files) {
  for (const char* folder : folders) fs::create_directories(root / "t" / folder);
  for (const tree_file& file : files) {
    fuzz_sandbox::write_whole(root / file.name, reinterpret_cast<const std::uint8_t*>(file.data.data()),
                              file.data.size());
  }
}

// The archive of the tree under the current folder, packed with workers.
int pack_tree(const char* output, int level, unsigned workers) {
  std::vector<found_file> found;
  std::vector<unpackable_item> unpackable;
  if (const int status = walk_paths({"t"}, {}, &found, &unpackable); status != status_ok) return status;
  if (!unpackable.empty()) fuzz_sandbox::broken("the walk found something that is no file");
  pack_plan plan;
  if (const int status = plan_plain_pack(found, level, true, &plan); status != status_ok) return status;
  return write_packed_archive(plan, output, level, workers);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  static fuzz_sandbox::sandbox the_box;
  box = &the_box;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int level = 6;
  const std::vector<tree_file> files = tree_of(data, size, &level);
  std::map<std::string, std::string> left;
  std::string output;
  output = fuzz_sandbox::capture_output(box->capture_path(), [&] {
    const int status = box->run(
        [&] {
          reset_run_report();
          const fs::path here = fs::current_path();
          make_tree(here, files);
          if (pack_tree("alone.dat", level, 0) != status_ok) fuzz_sandbox::broken("packing failed");
          if (pack_tree("pooled.dat", level, 4) != status_ok) fuzz_sandbox::broken("packing failed");
          if (fuzz_sandbox::read_whole("alone.dat") != fuzz_sandbox::read_whole("pooled.dat")) {
            fuzz_sandbox::broken("the workers' archive differs from the one-thread archive");
          }
          const fs::path again = here / "again";
          for (const char* folder : folders) fs::create_directories(again / "t" / folder);
          if (chdir(again.c_str()) != 0) fuzz_sandbox::broken("chdir failed");
          const int unpacked = extract_archive("../alone.dat", 0);
          if (chdir(here.c_str()) != 0) fuzz_sandbox::broken("chdir back failed");
          return unpacked;
        },
        std::uintmax_t{1} << 24, &left);
    if (status != status_ok) fuzz_sandbox::broken("the unpack of the packed tree did not end with 0");
  });
  if (!output.empty()) fuzz_sandbox::broken("packing or unpacking said: " + output);
  for (const tree_file& file : files) {
    const auto found = left.find("again/" + file.name);
    if (found == left.end() || found->second != file.data) {
      fuzz_sandbox::broken("the unpack did not give back " + file.name);
    }
  }
  std::size_t unpacked_files = 0;
  for (const auto& [name, contents] : left) {
    unpacked_files += name.rfind("again/", 0) == 0 && contents != "<folder>";
  }
  if (unpacked_files != files.size()) fuzz_sandbox::broken("the unpack gave files the tree did not have");
  return 0;
}
