// Packing and unpacking again: the input describes a small tree (names,
// sizes, contents, texture containers with the copies dunmarrow would have
// written beside them, some edited) and a level; the tree is packed twice,
// without workers and by four, and the two archives must be the same
// bytes; the archive, unpacked by extract_archive into a fresh folder,
// must give back every file byte for byte (an edited copy included), but
// for a container whose copy went back into it, which may differ only in
// its texture's bytes; neither the pack nor the unpack may say a word but
// the count of textures written back. The same tree packed again like
// the first archive (--like) must unpack into the same files.
//
// Input: byte 0 the level (modulo 10); then records. A record whose first
// byte is 0xFF is a texture container: five bytes follow, the kind and
// shape (bits 0-1: DXT1, DXT5, ARGB8, swizzled ARGB8; bit 2: named .bin
// rather than .phyre; bits 3-4: which of four names; bits 5-7: the tag's
// offset past 143), the width and the height (1 to 64, from the low six
// bits), the seed of its pixels and the edit of its copy (0: as written;
// odd: block or pixel bytes changed, from the seed's bits; bit 1: the
// copy, edited or not, saved as a PNG under its own name, or with bit 2 as
// an export BASE.png beside the copy dunmarrow wrote; bit 7: the copy left
// out of the tree). The container and its copy go into
// folder t/x. Any other record is a file: a byte whose low bits pick a
// folder (0 to 3: none, d, d/e, f) and whose high bits a name length (1 to
// 16), the name's bytes (mapped onto letters, digits, '.', '-' and a few
// Shift-JIS-like high bytes), two bytes of size (little-endian, times 16
// when bit 6 of the first byte is set), and one byte seeding the contents
// (repeating runs or noise, by its low bit).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <spng.h>
#include <unistd.h>

#include "extract/extract.h"
#include "fuzz_sandbox.h"
#include "names/byte_order.h"
#include "pack/pack_planning.h"
#include "pack/pack_sources.h"
#include "pack/pack_writer.h"
#include "picture/dxt_decode.h"
#include "run_end/run_report.h"
#include "test_noise.h"
#include "texture/convert_texture.h"

namespace {

namespace fs = std::filesystem;

fuzz_sandbox::sandbox* box = nullptr;

constexpr const char* folders[] = {"", "d/", "d/e/", "f/"};
constexpr char name_bytes[] = "abcXYZ019.-_\x81\x95\xe0";
constexpr std::size_t max_files = 24;

struct tree_file {
  std::string name;
  std::string data;
  // A container: where its texture's bytes lie, which may change when its
  // copy goes back.
  std::size_t texture_from = 0, texture_to = 0;
  // A picture saved as PNG: the file in the tree (data is what the unpack
  // gives back at its copy's name), and the copy name it stands for (for
  // a container, the name of its copy).
  std::string written{};
  std::string copy_of{};
  bool export_beside = false;  // BASE.png: not in the unpack when it went back
  bool any_bytes = false;      // DXT encoded from the PNG: the unpack's bytes are the encoder's
  std::string from{};          // a PNG: the container whose copy it is
  bool edit_changed = false;   // a PNG: its pixels are not that container's
};

// RGBA rows top-down as a PNG, through libspng's encoder.
std::string png_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                   std::uint32_t height) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  std::string png;
  if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    if (buffer != nullptr) png.assign(static_cast<const char*>(buffer), length);
    std::free(buffer);
  }
  spng_ctx_free(ctx);
  if (png.empty()) fuzz_sandbox::broken("libspng could not write a PNG");
  return png;
}

// The pixels of a copy as R, G, B, A, rows top-down.
std::vector<std::uint8_t> rgba_of(const std::string& copy, unsigned kind, std::uint32_t width,
                                  std::uint32_t height) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy.data());
  if (kind < 2) {
    return decode_dxt(kind == 0 ? dxt_format::dxt1 : dxt_format::dxt5, width, height, bytes + 128);
  }
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* from = bytes + 54 + (std::size_t{height - 1 - y} * width + x) * 4;
      std::uint8_t* to = rgba.data() + (std::size_t{y} * width + x) * 4;
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  return rgba;
}

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A container of the record's texture, as the unpack would have left it
// with its copy: the copy, edited or not, unless it is left out.
// Copies left out of the tree are written by the unpack all the same, into
// written_again.
void add_texture(const std::uint8_t* r, std::vector<tree_file>& files, std::set<std::string>& names,
                 std::set<std::string>& written_again) {
  static constexpr const char* tags[] = {"DXT1", "DXT5", "ARGB8", "ARGB8"};
  const unsigned kind = r[0] & 3;
  const std::string tag = tags[kind];
  const std::uint32_t width = 1 + (r[1] & 63), height = 1 + (r[2] & 63);
  const std::uint32_t tag_at = 143 + (r[0] >> 5);
  const std::size_t texture =
      kind < 2 ? std::size_t{(width + 3) / 4} * ((height + 3) / 4) * (kind == 0 ? 8 : 16)
               : std::size_t{width} * height * 4;
  const std::size_t from = tag_at + 38 + tag.size();
  std::string container(from + texture + (r[3] & 7), '\0');
  std::memcpy(container.data(), "PHYR", 4);
  put_be32(container, 72, static_cast<std::uint32_t>(kind < 2 ? texture : 0));
  put_be32(container, tag_at - 143, width);
  put_be32(container, tag_at - 139, height);
  put_be32(container, tag_at - 91, kind == 3 ? 0x00018529 : 0);
  std::memcpy(container.data() + tag_at, tag.data(), tag.size());
  test_noise noise(r[3] * 2654435761u + 7);
  for (std::size_t i = from; i < container.size(); ++i) {
    container[i] = static_cast<char>(noise.next());
  }
  const std::string name = std::string("t/x/tex") + static_cast<char>('0' + ((r[0] >> 3) & 3)) +
                           ((r[0] & 4) ? ".bin" : ".phyre");
  if (!names.insert(name).second) return;
  files.push_back({name, container, from, from + texture});

  auto block = std::make_shared<std::uint8_t[]>(container.size());
  std::memcpy(block.get(), container.data(), container.size());
  const texture_file copy =
      convert_texture(block, static_cast<std::uint32_t>(container.size()), name);
  if (copy.path.empty() || copy.dropped || copy.refused || !copy.run_end_line.empty()) return;
  files.back().copy_of = copy.path;
  if (r[4] & 0x80) {
    if (names.count(copy.path) == 0) written_again.insert(copy.path);
    return;
  }
  written_again.erase(copy.path);
  std::string bytes;
  for (const file_part& part : copy.parts)
    bytes.append(reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
  if (r[4] & 1) {
    // Block data or pixels changed, the header kept; a pixel the
    // conversion left black (where a swizzle reaches none) stays so.
    const std::size_t header = kind < 2 ? 128 : 54;
    for (std::size_t p = header; p + 4 <= bytes.size(); p += 4) {
      if (kind >= 2 && std::memcmp(bytes.data() + p, "\0\0\0\0", 4) == 0) continue;
      if (((p / 4) * 7 + r[4]) % 5 == 0) bytes[p] = static_cast<char>(bytes[p] ^ (r[4] | 1));
    }
  }
  tree_file saved{copy.path, bytes};
  if (r[4] & 2) {
    const std::string png = png_of(rgba_of(bytes, kind, width, height), width, height);
    if (r[4] & 4) {
      // The export holds the edit, the copy stays as dunmarrow wrote it;
      // the unpack gives the edit back at the copy's name.
      tree_file exported{copy.path.substr(0, copy.path.size() - 4) + ".png", png};
      exported.written = png;
      exported.copy_of = copy.path;
      exported.export_beside = true;
      if (names.insert(exported.name).second) files.push_back(exported);
      for (const file_part& part : copy.parts)
        saved.written.append(reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
      saved.copy_of = copy.path;
      saved.any_bytes = kind < 2;
    } else {
      saved.written = png;
      saved.copy_of = copy.path;
      saved.any_bytes = kind < 2;
    }
    std::string conversion;
    for (const file_part& part : copy.parts)
      conversion.append(reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
    saved.from = name;
    saved.edit_changed = conversion != bytes;
  }
  // The copy another container of the same copy name left stands there
  // no more: the unpack writes each in turn and the last one stays.
  for (tree_file& file : files) {
    if (file.name == copy.path) {
      file = saved;
      return;
    }
  }
  names.insert(copy.path);
  files.push_back(saved);
}

std::vector<tree_file> tree_of(const std::uint8_t* data, std::size_t size, int* level,
                               std::set<std::string>* written_again) {
  std::vector<tree_file> files;
  if (size == 0) return files;
  *level = data[0] % 10;
  std::set<std::string> names;
  std::size_t at = 1;
  while (at < size && files.size() < max_files) {
    const std::uint8_t head = data[at++];
    if (head == 0xFF) {
      if (at + 5 > size) break;
      add_texture(data + at, files, names, *written_again);
      at += 5;
      continue;
    }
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
    for (const char* folder : folders)
      is_a_folder = is_a_folder || "t/" + std::string(folder) == name + "/";
    if (last == "." || last == ".." || is_a_folder || !names.insert(name).second) continue;
    std::string contents(bytes, '\0');
    test_noise noise(seed * 2654435761u + 1);
    for (std::size_t i = 0; i < bytes; ++i) {
      const char random = static_cast<char>(noise.next());
      contents[i] = (seed & 1) ? random : static_cast<char>('a' + (i / 7) % 3);
    }
    // A texture container would bring its converted copy along; those
    // come from texture records.
    if (contents.compare(0, 4, "PHYR") == 0) contents[0] = 'Q';
    files.push_back({name, contents});
  }
  // A PNG at a copy name two containers write, or beside it, goes into
  // neither: the unpack gives it back as it stands, and the copy too.
  // A PNG that holds what the last of them (in the walk's byte order)
  // writes there is left out all the same.
  std::map<std::string, int> containers_at;
  std::map<std::string, std::string> last_container;
  for (const tree_file& file : files) {
    if (file.texture_to == 0 || file.copy_of.empty()) continue;
    ++containers_at[file.copy_of];
    last_container[file.copy_of] = std::max(last_container[file.copy_of], file.name);
  }
  for (tree_file& file : files) {
    if (file.written.empty()) continue;
    const bool the_last_ones =
        !file.export_beside && !file.edit_changed && file.from == last_container[file.copy_of];
    if (containers_at[file.copy_of] > 1 && !the_last_ones) {
      file.data = file.written;
      file.export_beside = false;
      file.any_bytes = false;
    }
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
  fs::create_directories(root / "t" / "x");
  for (const tree_file& file : files) {
    const std::string& bytes = file.written.empty() ? file.data : file.written;
    fuzz_sandbox::write_whole(root / file.name, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
  }
}

// The archive of the tree under the current folder, packed with workers,
// plain or like an original.
int pack_tree(const char* output, int level, unsigned workers, const char* like = nullptr) {
  std::vector<found_file> found;
  std::vector<unpackable_item> unpackable;
  if (const int status = walk_paths({"t"}, output, {}, &found, &unpackable); status != status_ok)
    return status;
  if (!unpackable.empty()) fuzz_sandbox::broken("the walk found something that is no file");
  pack_plan plan;
  const int planned = like ? plan_like_pack(like, found, unpackable, true, false, &plan)
                           : plan_plain_pack(found, level, true, false, &plan);
  if (planned != status_ok) return planned;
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
  std::set<std::string> written_again;
  const std::vector<tree_file> files = tree_of(data, size, &level, &written_again);
  std::map<std::string, std::string> left;
  std::string output;
  output = fuzz_sandbox::capture_output(box->capture_path(), [&] {
    const int status = box->run(
        [&] {
          reset_run_report();
          const fs::path here = fs::current_path();
          make_tree(here, files);
          if (pack_tree("alone.dat", level, 0) != status_ok) fuzz_sandbox::broken("packing failed");
          if (pack_tree("pooled.dat", level, 4) != status_ok)
            fuzz_sandbox::broken("packing failed");
          if (fuzz_sandbox::read_whole("alone.dat") != fuzz_sandbox::read_whole("pooled.dat")) {
            fuzz_sandbox::broken("the workers' archive differs from the one-thread archive");
          }
          const fs::path again = here / "again";
          for (const char* folder : folders) fs::create_directories(again / "t" / folder);
          fs::create_directories(again / "t" / "x");
          if (chdir(again.c_str()) != 0) fuzz_sandbox::broken("chdir failed");
          int unpacked = extract_archive("../alone.dat", 0);
          if (chdir(here.c_str()) != 0) fuzz_sandbox::broken("chdir back failed");
          if (unpacked != status_ok) return unpacked;
          // Laid out like the first archive, from the same tree.
          if (pack_tree("like.dat", level, 4, "alone.dat") != status_ok)
            fuzz_sandbox::broken("packing like the first archive failed");
          const fs::path like = here / "like";
          for (const char* folder : folders) fs::create_directories(like / "t" / folder);
          fs::create_directories(like / "t" / "x");
          if (chdir(like.c_str()) != 0) fuzz_sandbox::broken("chdir failed");
          unpacked = extract_archive("../like.dat", 0);
          if (chdir(here.c_str()) != 0) fuzz_sandbox::broken("chdir back failed");
          return unpacked;
        },
        std::uintmax_t{1} << 24, &left);
    if (status != status_ok)
      fuzz_sandbox::broken("the unpack of the packed tree did not end with 0");
  });
  // The count of textures written back, said once for each pack, and the
  // unswizzle's line for swizzled sizes it cannot fill, which the unpack
  // prints as it always does.
  std::string said = output;
  for (std::size_t at; (at = said.find("unswizzle_ps3_int: uh oh\n")) != std::string::npos;)
    said.erase(at, 25);
  for (const char* count : {"1 texture was written back into its container\n",
                            "textures were written back into their containers\n"}) {
    for (std::size_t at; (at = said.find(count)) != std::string::npos;) {
      const std::size_t line =
          said.rfind('\n', at) == std::string::npos ? 0 : said.rfind('\n', at) + 1;
      said.erase(line, at + std::strlen(count) - line);
    }
  }
  if (!said.empty()) fuzz_sandbox::broken("packing or unpacking said: " + output);
  std::size_t gone = 0;  // exports that went back
  for (const tree_file& file : files) {
    const auto found = left.find("again/" + file.name);
    if (file.export_beside) {
      if (found != left.end()) fuzz_sandbox::broken("an export was packed: " + file.name);
      ++gone;
      continue;
    }
    if (file.any_bytes && found != left.end()) continue;
    bool same = found != left.end() && found->second == file.data;
    if (!same && found != left.end() && file.texture_to > 0) {
      // Only the texture's bytes of a container may have changed.
      const std::string& got = found->second;
      same = got.size() == file.data.size() &&
             got.compare(0, file.texture_from, file.data, 0, file.texture_from) == 0 &&
             got.compare(file.texture_to, std::string::npos, file.data, file.texture_to,
                         std::string::npos) == 0;
    }
    if (!same) fuzz_sandbox::broken("the unpack did not give back " + file.name);
  }
  std::size_t unpacked_files = 0;
  for (const auto& [name, contents] : left) {
    if (name.rfind("again/", 0) != 0) continue;
    unpacked_files += contents != "<folder>";
    const auto like = left.find("like/" + name.substr(6));
    if (like == left.end() || like->second != contents)
      fuzz_sandbox::broken("the pack like the first archive did not give back " + name);
  }
  for (const std::string& name : written_again) {
    if (left.count("again/" + name) == 0)
      fuzz_sandbox::broken("the unpack did not write the copy " + name);
  }
  if (unpacked_files != files.size() - gone + written_again.size()) {
    fuzz_sandbox::broken("the unpack gave files the tree did not have");
  }
  return 0;
}
