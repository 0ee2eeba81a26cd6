// Edited texture copies go back into their containers: a DDS or bitmap
// that dunmarrow wrote and a user changed is packed into the container, so
// that the unpack of the new archive writes the edit again, byte for byte;
// whatever cannot go back is refused before anything is written, or said
// in one line; a copy is left out only when the unpack writes it again.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "mixed_archive.h"
#include "names/byte_order.h"
#include "packer_runs.h"
#include "phyr_builder.h"
#include "program_runner.h"
#include "test_byte_order.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint32_t> compressed_flags(const bytes& archive) {
  std::vector<std::uint32_t> flags;
  for (const archive_entry& record : records_of(archive))
    flags.push_back(static_cast<std::uint32_t>(record.compressed));
  return flags;
}

// The copy's bytes with those from 'from' on replaced by noise.
bytes edited(bytes copy, std::size_t from, std::uint32_t seed) {
  const bytes noise = noise_bytes(copy.size() - from, seed);
  std::copy(noise.begin(), noise.end(), copy.begin() + static_cast<std::ptrdiff_t>(from));
  return copy;
}

// A bitmap as image editors save it: the 124-byte info header with bit
// masks (red, green, blue, alpha in bitmap byte order) and the pixel rows
// at offset 138, bottom-up, or top-down when top_down is set (rows then
// given bottom-up all the same).
bytes editor_bitmap(std::uint32_t width, std::uint32_t height, const bytes& rows_bottom_up,
                    bool top_down, std::uint32_t compression = 3,
                    std::uint32_t red_mask = 0x00FF0000) {
  bytes file(138, 0);
  file[0] = 'B';
  file[1] = 'M';
  store_le32(file.data() + 2, static_cast<std::uint32_t>(138 + rows_bottom_up.size()));
  store_le32(file.data() + 10, 138);
  store_le32(file.data() + 14, 124);
  store_le32(file.data() + 18, width);
  store_le32(file.data() + 22,
             top_down ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)) : height);
  store_le16(file.data() + 26, 1);
  store_le16(file.data() + 28, 32);
  store_le32(file.data() + 30, compression);
  store_le32(file.data() + 54, red_mask);
  store_le32(file.data() + 58, 0x0000FF00);
  store_le32(file.data() + 62, 0x000000FF);
  store_le32(file.data() + 66, 0xFF000000);
  const std::size_t row = std::size_t{width} * 4;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t from = top_down ? height - 1 - r : r;
    file.insert(file.end(), rows_bottom_up.begin() + from * row,
                rows_bottom_up.begin() + (from + 1) * row);
  }
  return file;
}

// The copy as a DDS with the extended header naming the DXGI format.
bytes dx10_copy(const bytes& copy, std::uint32_t dxgi_format) {
  bytes file(copy.begin(), copy.begin() + 128);
  std::memcpy(file.data() + 84, "DX10", 4);
  bytes extension(20, 0);
  store_le32(extension.data(), dxgi_format);
  store_le32(extension.data() + 4, 3);   // a 2D texture
  store_le32(extension.data() + 12, 1);  // one of them
  append(file, extension);
  file.insert(file.end(), copy.begin() + 128, copy.end());
  return file;
}

struct round_trip_case {
  const char* what;
  phyr_texture texture;
  bytes tail;  // bytes after the texture in the container
  // The copy the user leaves, made from the one the unpack wrote.
  std::function<bytes(const bytes& copy)> edit;
  // What the unpack of the new archive writes there; the edit when null.
  std::function<bytes(const bytes& copy, const bytes& edit)> comes_back;
};

// The old copy's headers with the edit's pixels or blocks behind them.
std::function<bytes(const bytes&, const bytes&)> our_header(std::size_t header,
                                                            std::size_t edit_header) {
  return [=](const bytes& copy, const bytes& edit) {
    bytes out(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(header));
    out.insert(out.end(), edit.begin() + static_cast<std::ptrdiff_t>(edit_header), edit.end());
    return out;
  };
}

// Every kind of texture, edited and packed (plain and laid out like the
// original), unpacks into the edited copy byte for byte, its container
// differing from the original only in the texture's bytes, every other
// file as it was; the run says how many went back and nothing else.
TEST(TextureWriteBack, EditedCopiesComeBackFromTheirContainers) {
  phyr_texture odd = noise_dxt_texture("DXT1", 8, 8, 4);
  odd.tag_offset = 301;
  const std::vector<round_trip_case> cases = {
      {"DXT1 16 x 8",
       noise_dxt_texture("DXT1", 16, 8, 1),
       {},
       [](const bytes& c) { return edited(c, 128, 50); },
       nullptr},
      {"DXT5 32 x 32",
       noise_dxt_texture("DXT5", 32, 32, 2),
       {},
       [](const bytes& c) { return edited(c, 140, 51); },
       nullptr},
      {"DXT1 with its tag at an odd offset",
       odd,
       {},
       [](const bytes& c) { return edited(c, 128, 52); },
       nullptr},
      {"DXT5 with a tail after the blocks", noise_dxt_texture("DXT5", 8, 8, 3), noise_bytes(77, 9),
       [](const bytes& c) { return edited(c, 128, 53); }, nullptr},
      {"DXT1 re-saved with the extended header (BC1_UNORM)",
       noise_dxt_texture("DXT1", 16, 16, 5),
       {},
       [](const bytes& c) { return dx10_copy(edited(c, 128, 54), 71); },
       our_header(128, 148)},
      {"DXT5 re-saved with the extended header (BC3_UNORM_SRGB)",
       noise_dxt_texture("DXT5", 8, 4, 6),
       {},
       [](const bytes& c) { return dx10_copy(edited(c, 128, 55), 78); },
       our_header(128, 148)},
      {"linear ARGB8, 1 x 1",
       noise_argb8_texture(1, 1, false, 7),
       {},
       [](const bytes& c) { return edited(c, 54, 56); },
       nullptr},
      {"linear ARGB8, 5 x 3",
       noise_argb8_texture(5, 3, false, 8),
       {},
       [](const bytes& c) { return edited(c, 60, 57); },
       nullptr},
      {"linear ARGB8 with a tail", noise_argb8_texture(4, 4, false, 9), noise_bytes(33, 4),
       [](const bytes& c) { return edited(c, 54, 58); }, nullptr},
      {"linear ARGB8 saved with a larger header and masks",
       noise_argb8_texture(6, 2, false, 10),
       {},
       [](const bytes&) { return editor_bitmap(6, 2, noise_bytes(48, 59), false); },
       our_header(54, 138)},
      {"linear ARGB8 saved top-down",
       noise_argb8_texture(3, 5, false, 11),
       {},
       [](const bytes&) { return editor_bitmap(3, 5, noise_bytes(60, 60), true); },
       [](const bytes& c, const bytes&) {
         bytes out(c.begin(), c.begin() + 54);
         append(out, noise_bytes(60, 60));
         return out;
       }},
      {"swizzled ARGB8, 8 x 4",
       noise_argb8_texture(8, 4, true, 12),
       {},
       [](const bytes& c) { return edited(c, 54, 61); },
       nullptr},
      {"swizzled ARGB8, 4 x 16", noise_argb8_texture(4, 16, true, 13), noise_bytes(5, 1),
       [](const bytes& c) { return edited(c, 100, 62); }, nullptr},
      {"swizzled ARGB8, 512 x 256",
       noise_argb8_texture(512, 256, true, 14),
       {},
       [](const bytes& c) { return edited(c, 54 + 4 * 1000, 63); },
       nullptr},
  };
  for (const round_trip_case& test : cases) {
    for (const bool like : {false, true}) {
      SCOPED_TRACE(std::string(test.what) + (like ? ", --like" : ", plain"));
      temp_folder folder;
      bytes container = build_phyr(test.texture);
      append(container, test.tail);
      const std::string copy_name = test.texture.tag == "ARGB8" ? "tex/rock.bmp" : "tex/rock.dds";
      write_file(
          folder.path() / "game.dat",
          build_archive({{"poem.txt", to_bytes("a poem\n"), packing::zlib},
                         {"tex/rock.phyre", container, packing::zlib},
                         {"tex/other.phyre", build_phyr(noise_dxt_texture("DXT1", 4, 4, 99))}}));
      const fs::path tree = folder.path() / "tree";
      const run_result first = unpack(folder.path() / "game.dat", tree, {"tex"});
      ASSERT_EQ(first.exit_status, 0) << first.err;
      const bytes copy = first.files.at(copy_name);
      const bytes edit = test.edit(copy);
      write_file(tree / copy_name, edit);

      const run_result packed = like ? pack({"--like", "../game.dat", "../new.dat", "."}, tree)
                                     : pack({"../new.dat", "."}, tree);
      EXPECT_EQ(packed.exit_status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_EQ(packed.out, "1 texture was written back into its container\n");
      const bytes archive = read_file(folder.path() / "new.dat");
      if (like) {
        EXPECT_EQ(compressed_flags(archive), (std::vector<std::uint32_t>{1, 1, 0}));
      }

      const run_result again = unpack(folder.path() / "new.dat", folder.path() / "again", {"tex"});
      EXPECT_EQ(again.exit_status, 0) << again.err;
      EXPECT_EQ(again.err, "");
      EXPECT_EQ(again.files.at(copy_name), test.comes_back ? test.comes_back(copy, edit) : edit);
      const bytes& now = again.files.at("tex/rock.phyre");
      ASSERT_EQ(now.size(), container.size());
      phyr_texture placed = test.texture;
      placed.tag_offset = std::max(placed.tag_offset, 143u);
      const std::size_t start = phyr_data_offset(placed);
      const std::size_t end = start + test.texture.data.size();
      EXPECT_EQ(bytes(now.begin(), now.begin() + start),
                bytes(container.begin(), container.begin() + start));
      EXPECT_EQ(bytes(now.begin() + end, now.end()),
                bytes(container.begin() + end, container.end()));
      EXPECT_NE(bytes(now.begin() + start, now.begin() + end), test.texture.data);
      for (const auto& [name, data] : first.files) {
        if (name != copy_name && name != "tex/rock.phyre") {
          EXPECT_EQ(again.files.at(name), data) << name;
        }
      }
      EXPECT_EQ(again.files.size(), first.files.size());
    }
  }
}

const char* const convert_tool = "/usr/bin/convert";

struct refusal_case {
  const char* fault;
  phyr_texture texture;
  std::function<bytes(const bytes& copy)> edit;
  std::string line;        // on standard error, with either pack
  bool like_only = false;  // a plain pack packs the file as one of its own
  // Run in the tree after the edit, with ImageMagick's convert (the row is
  // skipped where it is missing).
  std::vector<std::string> also = {};
};

bytes with_le32(bytes copy, std::size_t at, std::uint32_t value) {
  store_le32(copy.data() + at, value);
  return copy;
}

// A PNG of RGBA pixels width x height whose image data are idat as they
// stand, its chunks' checksums right.
bytes png_of_noise(std::uint32_t width, std::uint32_t height, const bytes& idat) {
  bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&png](const char* type, const bytes& data) {
    bytes head(8);
    store_be32(head.data(), static_cast<std::uint32_t>(data.size()));
    std::memcpy(head.data() + 4, type, 4);
    append(png, head);
    append(png, data);
    uLong crc = ::crc32(0, head.data() + 4, 4);
    crc = ::crc32(crc, data.data(), static_cast<uInt>(data.size()));
    bytes tail(4);
    store_be32(tail.data(), static_cast<std::uint32_t>(crc));
    append(png, tail);
  };
  bytes ihdr(13, 0);
  store_be32(ihdr.data(), width);
  store_be32(ihdr.data() + 4, height);
  ihdr[8] = 8;  // bits a channel
  ihdr[9] = 6;  // RGBA
  chunk("IHDR", ihdr);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

// Copies that cannot go back end the run before anything is written, in
// one line naming the copy, its container and what differs; the old
// archive stays and nothing is left beside it, plain and laid out like the
// original.
TEST(TextureWriteBack, CopiesThatCannotGoBackAreRefused) {
  const std::vector<refusal_case> cases = {
      {"another FourCC, its blocks too few for it", noise_dxt_texture("DXT1", 16, 8, 1),
       [](const bytes& c) {
         bytes e = edited(c, 128, 7);
         std::memcpy(e.data() + 84, "DXT5", 4);
         return e;
       },
       "Refusing tex/rock.dds: a damaged DDS (its pixels run past the end of the file), but its "
       "container tex/rock.phyre holds DXT1 blocks\n"},
      {"an extended header naming another format (BC7)", noise_dxt_texture("DXT5", 8, 8, 2),
       [](const bytes& c) { return dx10_copy(c, 98); },
       "Refusing tex/rock.dds: BC7 blocks, but its container tex/rock.phyre holds DXT5 blocks\n"},
      {"a cube map", noise_dxt_texture("DXT1", 8, 8, 2),
       [](const bytes& c) { return with_le32(edited(c, 128, 5), 112, 0xFE00); },
       "Refusing tex/rock.dds: a cube map, but its container tex/rock.phyre holds DXT1 blocks\n"},
      {"a JPEG at the copy's name", noise_argb8_texture(4, 4, false, 3),
       [](const bytes&) {
         bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
         append(jpeg, noise_bytes(200, 4));
         return jpeg;
       },
       "Refusing tex/rock.bmp: a JPEG, but its container tex/rock.phyre holds ARGB8 pixels\n"},
      {"another width", noise_dxt_texture("DXT1", 16, 8, 3),
       [](const bytes& c) {
         bytes e = with_le32(edited(c, 128, 8), 16, 32);
         append(e, noise_bytes(64, 8));  // the blocks of the wider picture
         return e;
       },
       "Refusing tex/rock.dds: 32 x 8 pixels, but its container tex/rock.phyre holds 16 x 8\n"},
      // A PNG that claims 100,000 x 100,000 costs nothing: its size is
      // refused before a pixel is decoded.
      {"a PNG claiming 100000 x 100000", noise_argb8_texture(4, 4, false, 4),
       [](const bytes&) { return png_of_noise(100000, 100000, noise_bytes(100, 5)); },
       "Refusing tex/rock.bmp: 100000 x 100000 pixels, but its container tex/rock.phyre holds 4 x "
       "4\n"},
      // Damage that shows only while its pixels are decoded, on the workers:
      // the same one line, and the old archive stays.
      {"a PNG whose pixel data are damaged", noise_argb8_texture(4, 4, true, 6),
       [](const bytes&) { return png_of_noise(4, 4, noise_bytes(40, 6)); },
       "Refusing tex/rock.bmp: a damaged PNG (IDAT stream error), but its container "
       "tex/rock.phyre holds ARGB8 pixels\n"},
      {"another height", noise_argb8_texture(4, 4, false, 4),
       [](const bytes& c) { return with_le32(edited(c, 54, 9), 22, 2); },
       "Refusing tex/rock.bmp: 4 x 2 pixels, but its container tex/rock.phyre holds 4 x 4\n"},
      {"short block data", noise_dxt_texture("DXT5", 8, 8, 7),
       [](const bytes& c) { return bytes(c.begin(), c.end() - 4); },
       "Refusing tex/rock.dds: a damaged DDS (its pixels run past the end of the file), but its "
       "container tex/rock.phyre holds DXT5 blocks\n"},
      {"short pixel rows", noise_argb8_texture(4, 4, true, 8),
       [](const bytes& c) { return bytes(c.begin(), c.end() - 1); },
       "Refusing tex/rock.bmp: a damaged bitmap (its pixels run past the end of the file), but its "
       "container tex/rock.phyre holds ARGB8 pixels\n"},
      {"masks that give red and blue one byte", noise_argb8_texture(2, 2, false, 9),
       [](const bytes&) { return editor_bitmap(2, 2, noise_bytes(16, 1), false, 3, 0x000000FF); },
       "Refusing tex/rock.bmp: a 32-bit bitmap whose bit masks are not whole bytes, but its "
       "container tex/rock.phyre holds ARGB8 pixels\n"},
      {"a changed pixel the swizzle of a 1 x 1 never reaches", noise_argb8_texture(1, 1, true, 10),
       [](const bytes& c) { return edited(c, 54, 12); },
       "Refusing tex/rock.bmp: a changed pixel at column 0, row 0, but its container "
       "tex/rock.phyre holds no "
       "pixel there (its PS3 order reaches none)\n"},
      {"a changed pixel beside the swizzle's square of a 6 x 4",
       noise_argb8_texture(6, 4, true, 11),
       [](const bytes& c) {
         bytes e = c;
         e[54 + 4 * 5] ^= 1;  // column 5 of the bottom row
         return e;
       },
       "Refusing tex/rock.bmp: a changed pixel at column 5, row 3, but its container "
       "tex/rock.phyre holds no "
       "pixel there (its PS3 order reaches none)\n"},
      // Which of the two is meant cannot be known.
      {"the copy and BASE.png both edited",
       noise_argb8_texture(4, 4, false, 13),
       [](const bytes& c) { return edited(c, 60, 14); },
       "Refusing tex/rock.bmp and tex/rock.png: both differ from the texture of tex/rock.phyre, "
       "and only one can go back\n",
       false,
       {convert_tool, "tex/rock.bmp", "-fill", "#ff0000", "-draw", "point 0,0",
        "PNG32:tex/rock.png"}},
      {"no DDS at all at the copy's name", noise_dxt_texture("DXT1", 4, 4, 12),
       [](const bytes&) { return to_bytes("notes\n"); },
       "Refusing tex/rock.dds: not a DDS file, but its container tex/rock.phyre holds DXT1 "
       "blocks\n",
       true},
  };
  for (const refusal_case& test : cases) {
    for (const bool like : {false, true}) {
      if (test.like_only && !like) continue;
      if (!test.also.empty() && !fs::exists(convert_tool)) continue;
      SCOPED_TRACE(std::string(test.fault) + (like ? ", --like" : ", plain"));
      temp_folder folder;
      write_file(folder.path() / "game.dat",
                 build_archive({{"a.txt", to_bytes("a\n")},
                                {"tex/rock.phyre", build_phyr(test.texture), packing::zlib}}));
      const fs::path tree = folder.path() / "tree";
      const run_result first = unpack(folder.path() / "game.dat", tree, {"tex"});
      ASSERT_EQ(first.exit_status, 0) << first.err;
      const std::string copy_name = test.texture.tag == "ARGB8" ? "tex/rock.bmp" : "tex/rock.dds";
      write_file(tree / copy_name, test.edit(first.files.at(copy_name)));
      if (!test.also.empty()) {
        ASSERT_EQ(run_program(test.also, tree).exit_status, 0);
      }
      write_file(folder.path() / "old.dat", to_bytes("the old archive"));
      const run_result packed = like ? pack({"--like", "../game.dat", "../old.dat", "."}, tree)
                                     : pack({"../old.dat", "."}, tree);
      EXPECT_EQ(packed.exit_status, 255);
      EXPECT_EQ(packed.err, test.line);
      EXPECT_EQ(packed.out, "");
      EXPECT_EQ(read_file(folder.path() / "old.dat"), to_bytes("the old archive"));
      std::vector<std::string> beside;
      for (const auto& item : fs::directory_iterator(folder.path()))
        beside.push_back(item.path().filename().string());
      std::sort(beside.begin(), beside.end());
      EXPECT_EQ(beside, (std::vector<std::string>{"game.dat", "old.dat", "tree"}));
    }
  }
}

struct copy_case {
  const char* fault;
  std::vector<entry_layout> original;
  std::function<void(const fs::path& tree)> change;  // after the unpack, before the pack
  std::vector<std::string> arguments;                // run in the tree; the original is ../game.dat
  int status;
  std::string err;
  std::string out;
  // The files the unpack of the new archive must differ in from the
  // original's (with their bytes); every other file must be the same.
  std::function<std::map<std::string, bytes>(const fs::path& tree)> changed;
  bool on_windows = true;      // false: Windows cannot make what the row needs
  bool needs_convert = false;  // the change runs ImageMagick's convert: skipped where missing
};

// The copy exported untouched by ImageMagick as BASE.png.
void export_untouched(const fs::path& tree) {
  ASSERT_EQ(run_program({convert_tool, "tex/rock.dds", "PNG32:tex/rock.png"}, tree).exit_status, 0);
}

bytes dds_edit_of(const fs::path& file) { return edited(read_file(file), 128, 77); }

// No copy vanishes in silence, and none is left out that the unpack of the
// new archive would not write back as it stands: each row checks the
// status, the lines, and the unpack of the new archive against the unpack
// of the original.
TEST(TextureWriteBack, NoCopyVanishesAndNoneIsLeftOutWrongly) {
  const bytes a = build_phyr(noise_dxt_texture("DXT1", 8, 8, 21));
  const bytes b = build_phyr(noise_dxt_texture("DXT1", 8, 8, 22));
  const std::vector<entry_layout> one_texture = {{"tex/rock.phyre", a, packing::zlib},
                                                 {"a.txt", to_bytes("a\n")}};
  const std::vector<copy_case> cases = {
      // Found: two containers of one copy name, the later one in the
      // original not the later one in byte order; the copy was left out and
      // the unpack gave the other texture.
      {"plain, x.phyre then x.bin in the original",
       {{"x.phyre", a}, {"x.bin", b}},
       nullptr,
       {"../new.dat", "."},
       0,
       "",
       "",
       nullptr},
      {"plain, x.bin then x.phyre in the original",
       {{"x.bin", a}, {"x.phyre", b}},
       nullptr,
       {"../new.dat", "."},
       0,
       "",
       "",
       nullptr},
      // An edit at a name two containers write goes into neither: it is
      // packed as a file of its own, which the unpack leaves there.
      {"plain, an edit at the copy name of two containers",
       {{"x.phyre", a}, {"x.bin", b}},
       [](const fs::path& tree) { write_file(tree / "x.dds", dds_edit_of(tree / "x.dds")); },
       {"../new.dat", "."},
       0,
       "",
       "",
       [](const fs::path& tree) {
         return std::map<std::string, bytes>{{"x.dds", read_file(tree / "x.dds")}};
       }},
      // Found: --like dropped a new file at a copy's name in silence.
      {"--like, a bitmap beside a DXT1 container",
       one_texture,
       [](const fs::path& tree) {
         write_file(tree / "tex/rock.bmp", to_bytes("BM, but no copy of anything"));
       },
       {"--like", "../game.dat", "../new.dat", "."},
       255,
       "1 file is not an entry of ../game.dat and was left out\n",
       "",
       nullptr},
      // Found: --like dropped an edited copy in silence; without write-back
      // it is still left out, with a line.
      {"--like --no-write-back, an edited copy",
       one_texture,
       [](const fs::path& tree) {
         write_file(tree / "tex/rock.dds", dds_edit_of(tree / "tex/rock.dds"));
       },
       {"--like", "../game.dat", "--no-write-back", "../new.dat", "."},
       255,
       "Leaving out tex/rock.dds: it differs from the texture of tex/rock.phyre, which "
       "--no-write-back keeps\n",
       "",
       nullptr},
      {"plain --no-write-back, an edited copy packed as a file of its own",
       one_texture,
       [](const fs::path& tree) {
         write_file(tree / "tex/rock.dds", dds_edit_of(tree / "tex/rock.dds"));
       },
       {"--no-write-back", "../new.dat", "."},
       0,
       "",
       "",
       [](const fs::path& tree) {
         return std::map<std::string, bytes>{{"tex/rock.dds", read_file(tree / "tex/rock.dds")}};
       }},
      // A later entry of the copy's name writes over the copy: the file there
      // is that entry's, not an edit to put back.
      {"--like, a later entry at the copy's name",
       {{"pic.phyre", a}, {"pic.dds", to_bytes("DDS , or so it says")}},
       [](const fs::path& tree) { write_file(tree / "pic.dds", to_bytes("DDS , and changed")); },
       {"--like", "../game.dat", "../new.dat", "."},
       0,
       "",
       "",
       [](const fs::path&) {
         return std::map<std::string, bytes>{{"pic.dds", to_bytes("DDS , and changed")}};
       }},
      // An untouched export changes no block, though decoders round DXT
      // differently: the container stays byte for byte, and the export is
      // neither packed nor said to be no entry.
      {"plain, an untouched export",
       one_texture,
       export_untouched,
       {"../new.dat", "."},
       0,
       "",
       "",
       nullptr,
       true,
       true},
      {"--like, an untouched export",
       one_texture,
       export_untouched,
       {"--like", "../game.dat", "../new.dat", "."},
       0,
       "",
       "",
       nullptr,
       true,
       true},
      // An entry of the original named like an export is that entry's
      // file, packed as it stands, not a picture to put back.
      {"--like, an entry of the original at the export's name",
       {{"tex/rock.phyre", a, packing::zlib},
        {"tex/rock.png", png_of_noise(8, 8, noise_bytes(9, 1))}},
       nullptr,
       {"--like", "../game.dat", "../new.dat", "."},
       0,
       "",
       "",
       nullptr},
      // A re-save that changed the header alone is no texture written back.
      {"plain, a copy whose header alone changed",
       one_texture,
       [](const fs::path& tree) {
         write_file(tree / "tex/rock.dds", with_le32(read_file(tree / "tex/rock.dds"), 20, 32));
       },
       {"../new.dat", "."},
       0,
       "",
       "",
       nullptr},
      // A link at a copy's name is no copy dunmarrow wrote: said, not
      // dropped.
      {"--like, a symbolic link at the copy's name",
       one_texture,
       [](const fs::path& tree) {
         fs::remove(tree / "tex/rock.dds");
         fs::create_symlink("../a.txt", tree / "tex/rock.dds");
       },
       {"--like", "../game.dat", "../new.dat", "."},
       255,
       "Skipping tex/rock.dds: a symbolic link is not packed\n",
       "",
       nullptr,
       false},
      // The copy of an entry goes back whatever the PATHs name.
      {"--like, an edited copy outside the PATHs",
       one_texture,
       [](const fs::path& tree) {
         write_file(tree / "tex/rock.dds", dds_edit_of(tree / "tex/rock.dds"));
       },
       {"--like", "../game.dat", "../new.dat", "a.txt"},
       0,
       "",
       "1 texture was written back into its container\n",
       [](const fs::path& tree) {
         bytes container = read_file(tree / "tex/rock.phyre");
         const bytes copy = read_file(tree / "tex/rock.dds");
         std::copy(copy.begin() + 128, copy.end(), container.begin() + 242);
         return std::map<std::string, bytes>{{"tex/rock.dds", copy}, {"tex/rock.phyre", container}};
       }},
  };
  for (const copy_case& test : cases) {
    for (const std::vector<int>& processors : {std::vector<int>{0}, std::vector<int>{}}) {
      SCOPED_TRACE(std::string(test.fault) +
                   (processors.empty() ? ", all processors" : ", one processor"));
      if (testing_windows_program() && !test.on_windows) continue;
      if (test.needs_convert && !fs::exists(convert_tool)) continue;
      temp_folder folder;
      write_file(folder.path() / "game.dat", build_archive(test.original));
      const fs::path tree = folder.path() / "tree";
      const run_result first = unpack(folder.path() / "game.dat", tree, {"tex"});
      ASSERT_EQ(first.exit_status, 0) << first.err;
      if (test.change) test.change(tree);
      std::vector<std::string> argv{packer_under_test()};
      argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
      run_options options;
      options.processors = processors;
      const run_result packed = run_program(argv, tree, options);
      EXPECT_EQ(packed.exit_status, test.status);
      EXPECT_EQ(packed.err, test.err);
      EXPECT_EQ(packed.out, test.out);
      const run_result again = unpack(folder.path() / "new.dat", folder.path() / "again", {"tex"});
      EXPECT_EQ(again.exit_status, 0) << again.err;
      std::map<std::string, bytes> want = first.files;
      if (test.changed) {
        for (const auto& [name, data] : test.changed(tree)) want[name] = data;
      }
      EXPECT_EQ(again.files, want);
    }
  }
}

struct editor_case {
  const char* what;
  phyr_texture texture;
  std::vector<std::string> edit;  // convert's arguments between the copy read and the copy written
  bool bitmap;
};

// Files saved by a real image editor go back: ImageMagick's convert, which
// writes a 32-bit bitmap with its larger header and bit masks, and
// re-encodes a DDS with its own header. The unpack of the new archive
// writes the editor's pixels (decoded by convert, compared channel for
// channel) or its blocks (compared byte for byte) under dunmarrow's own
// header. Skipped where /usr/bin/convert is missing (CI installs it).
TEST(TextureWriteBack, FilesAnImageEditorSavedGoBack) {
  if (!fs::exists(convert_tool)) GTEST_SKIP() << convert_tool << " is missing";
  phyr_texture linear = noise_argb8_texture(8, 4, false, 31);
  phyr_texture swizzled = noise_argb8_texture(16, 8, true, 32);
  for (phyr_texture* t : {&linear, &swizzled}) {
    // Alpha of at least 128 everywhere, so that the editor keeps 32 bits.
    for (std::size_t i = 3; i < t->data.size(); i += 4) t->data[i] |= 0x80;
  }
  const std::vector<editor_case> cases = {
      {"linear ARGB8, a pixel drawn", linear, {"-fill", "red", "-draw", "point 1,1"}, true},
      {"swizzled ARGB8, a line drawn", swizzled, {"-fill", "blue", "-draw", "line 0,0 15,3"}, true},
      {"DXT1 re-encoded",
       noise_dxt_texture("DXT1", 16, 8, 33),
       {"-negate", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"},
       false},
      {"DXT5 re-encoded",
       noise_dxt_texture("DXT5", 8, 8, 34),
       {"-negate", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"},
       false},
  };
  for (const editor_case& test : cases) {
    SCOPED_TRACE(test.what);
    temp_folder folder;
    const bytes container = build_phyr(test.texture);
    write_file(folder.path() / "game.dat",
               build_archive({{"tex/rock.phyre", container, packing::zlib}}));
    const fs::path tree = folder.path() / "tree";
    ASSERT_EQ(unpack(folder.path() / "game.dat", tree, {"tex"}).exit_status, 0);
    const std::string copy = test.bitmap ? "tex/rock.bmp" : "tex/rock.dds";
    std::vector<std::string> argv{convert_tool, copy};
    argv.insert(argv.end(), test.edit.begin(), test.edit.end());
    argv.push_back(copy);
    const run_result saved = run_program(argv, tree);
    ASSERT_EQ(saved.exit_status, 0) << saved.err;
    const bytes edit = read_file(tree / copy);
    if (test.bitmap) {
      ASSERT_NE(load_le32(edit.data() + 14), 40u) << "convert wrote the plain header";
    }

    const run_result packed = pack({"--like", "../game.dat", "../new.dat", "."}, tree);
    EXPECT_EQ(packed.exit_status, 0) << packed.err;
    EXPECT_EQ(packed.out, "1 texture was written back into its container\n");
    const fs::path again = folder.path() / "again";
    const run_result unpacked = unpack(folder.path() / "new.dat", again, {"tex"});
    ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
    const bytes back = unpacked.files.at(copy);
    if (test.bitmap) {
      const run_result theirs =
          run_program({convert_tool, copy, "-depth", "8", "rgba:theirs.raw"}, tree);
      const run_result ours =
          run_program({convert_tool, copy, "-depth", "8", "rgba:ours.raw"}, again);
      ASSERT_EQ(theirs.exit_status | ours.exit_status, 0) << theirs.err << ours.err;
      EXPECT_EQ(read_file(again / "ours.raw"), read_file(tree / "theirs.raw"));
      EXPECT_EQ(load_le32(back.data() + 14), 40u);
    } else {
      EXPECT_EQ(bytes(back.begin() + 128, back.end()), bytes(edit.begin() + 128, edit.end()));
    }
    const bytes& now = unpacked.files.at("tex/rock.phyre");
    const std::size_t start = phyr_data_offset(test.texture);
    EXPECT_EQ(bytes(now.begin(), now.begin() + start),
              bytes(container.begin(), container.begin() + start));
    EXPECT_NE(now, container);
  }
}

const char* const python_tool = "/usr/bin/python3";

bool pillow_installed() {
  if (!fs::exists(python_tool)) return false;
  temp_folder folder;
  return run_program({python_tool, "-c", "import PIL.Image"}, folder.path()).exit_status == 0;
}

// The pixels of a picture file as ImageMagick decodes them: R, G, B, A,
// rows top-down.
bytes pixels_of(const fs::path& folder, const std::string& file) {
  const run_result decoded =
      run_program({convert_tool, file, "-depth", "8", "rgba:decoded.raw"}, folder);
  EXPECT_EQ(decoded.exit_status, 0) << decoded.err;
  const bytes pixels = read_file(folder / "decoded.raw");
  fs::remove(folder / "decoded.raw");
  return pixels;
}

// A DXT texture of real blocks: an F in two colours on a background of half
// alpha (transparent for DXT1), width x height, as ImageMagick encodes it.
phyr_texture f_dxt_texture(const std::string& tag, std::uint32_t width, std::uint32_t height) {
  temp_folder folder;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const run_result made = run_program(
      {convert_tool, "-size", size, tag == "DXT1" ? "xc:none" : "xc:rgba(20,40,200,0.5)", "-fill",
       "#30a070", "-draw", "rectangle 2,1 5,14", "-fill", "#c04020", "-draw", "rectangle 2,1 13,4",
       "-draw", "rectangle 2,8 10,10", "-define",
       std::string("dds:compression=") + (tag == "DXT1" ? "dxt1" : "dxt5"), "-define",
       "dds:mipmaps=0", "f.dds"},
      folder.path());
  EXPECT_EQ(made.exit_status, 0) << made.err;
  const bytes file = read_file(folder.path() / "f.dds");
  phyr_texture texture = noise_dxt_texture(tag, width, height, 1);
  texture.data.assign(file.begin() + 128, file.end());
  return texture;
}

enum class comes_back {
  pixels,       // the source's pixels, exactly
  pixels_near,  // the source's pixels within the encoder's error
  blocks,       // the source's largest level of blocks, byte for byte
};

struct source_case {
  const char* what;  // and the fault it catches
  phyr_texture texture;
  std::vector<std::string> save;  // run in the tree on the unpacked copy
  std::string saved_as;           // the picture the save wrote
  comes_back back;
  bool alpha_kept;                        // the container's alpha, not the source's
  int changed_blocks;                     // DXT: the blocks that change (-1: not counted)
  std::string summary;                    // the pack's line
  std::vector<std::string> options = {};  // the packer's, before OUTPUT
};

// Every picture an editor saves, in every container kind: packed plain and
// laid out like the original, the unpack of the new archive shows the
// source's pixels (exact where the container's format holds them, within
// the encoder's error for DXT), alpha kept where the source has none or
// lost it, only the blocks the edit touched re-encoded, and every other
// byte of every file as it was. Rows made by ImageMagick's convert and
// Pillow; skipped where either is missing.
TEST(TextureWriteBack, EveryPictureAnEditorSavesGoesBack) {
  if (!fs::exists(convert_tool)) GTEST_SKIP() << convert_tool << " is missing";
  const bool pillow = pillow_installed();
  const phyr_texture linear = noise_argb8_texture(8, 4, false, 41);
  const phyr_texture swizzled = noise_argb8_texture(16, 8, true, 42);
  const phyr_texture dxt1 = f_dxt_texture("DXT1", 16, 16);
  const phyr_texture dxt5 = f_dxt_texture("DXT5", 16, 16);
  const std::string bmp = "tex/rock.bmp", dds = "tex/rock.dds", png = "tex/rock.png";
  const std::vector<std::string> dot = {"-fill", "#ff0000", "-draw", "point 1,1"};
  const auto im = [&](const std::string& from, const std::vector<std::string>& before,
                      const std::string& to) {
    std::vector<std::string> argv{convert_tool, from};
    argv.insert(argv.end(), dot.begin(), dot.end());
    argv.insert(argv.end(), before.begin(), before.end());
    argv.push_back(to);
    return argv;
  };
  const auto pil = [&](const std::string& from, const std::string& code) {
    return std::vector<std::string>{
        python_tool, "-c",
        "import PIL.Image as I\nim = I.open('" + from + "')\nim.load()\n" + code};
  };
  const std::string one = "1 texture was written back into its container";
  const std::vector<source_case> cases = {
      // PNG was not read at all: packed as a file of its own, the game
      // kept the old picture.
      {"PNG RGBA over swizzled ARGB8", swizzled, im(bmp, {}, "PNG32:" + bmp), bmp,
       comes_back::pixels, false, -1, one + "\n"},
      {"PNG RGB exported as BASE.png, linear ARGB8", linear,
       im(bmp, {"-alpha", "off"}, "PNG24:" + png), png, comes_back::pixels, true, -1,
       one + ": 1 keeping the container's alpha\n"},
      // The copy removed, its export alone beside the container.
      {"BASE.png without the copy",
       swizzled,
       {"/bin/sh", "-c",
        std::string(convert_tool) + " tex/rock.bmp -fill '#ff0000' -draw 'point 1,1' "
                                    "PNG32:tex/rock.png && rm tex/rock.bmp"},
       png,
       comes_back::pixels,
       false,
       -1,
       one + "\n"},
      {"PNG of a palette", linear, im(bmp, {"-alpha", "off", "-colors", "64"}, "PNG8:" + png), png,
       comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
      {"PNG of 16 bits a channel, reduced to 8", swizzled,
       im(bmp, {"-depth", "16"}, "PNG64:" + bmp), bmp, comes_back::pixels, false, -1, one + "\n"},
      {"PNG interlaced", linear, im(bmp, {"-interlace", "PNG"}, "PNG32:" + png), png,
       comes_back::pixels, false, -1, one + "\n"},
      // A 24-bit bitmap was refused; its pixels now go in with the
      // container's alpha.
      {"bitmap of 24 bits", swizzled, im(bmp, {"-alpha", "off"}, "BMP3:" + bmp), bmp,
       comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
      // GIMP's RGBX (alpha mask 0): every alpha became 0.
      {"bitmap of 32 bits, RGBX", linear,
       pil(bmp,
           "import struct\n"
           "rgb = im.convert('RGB')\n"
           "rgb.putpixel((1, 1), (255, 0, 0))\n"
           "w, h = rgb.size\n"
           "d = rgb.transpose(I.FLIP_TOP_BOTTOM).tobytes()\n"
           "rows = b''.join(d[i:i + 3][::-1] + b'\\0' for i in range(0, len(d), 3))\n"
           "head = struct.pack('<2sIHHI', b'BM', 70 + len(rows), 0, 0, 70)\n"
           "head += struct.pack('<IiiHHIIiiII', 56, w, h, 1, 32, 3, len(rows), 2835, 2835, 0, 0)\n"
           "head += struct.pack('<IIII', 0xFF0000, 0xFF00, 0xFF, 0)\n"
           "open('" +
               bmp + "', 'wb').write(head + rows)\n"),
       bmp, comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
      {"bitmap of 32 bits with alpha", swizzled, im(bmp, {}, "BMP:" + bmp), bmp, comes_back::pixels,
       false, -1, one + "\n"},
      // An editor that made the picture opaque leaves the container's alpha.
      {"bitmap opaque throughout", linear, im(bmp, {"-alpha", "opaque"}, "BMP:" + bmp), bmp,
       comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
      // Unless the user says it is meant to be opaque.
      {"bitmap opaque throughout, --opaque",
       linear,
       im(bmp, {"-alpha", "opaque"}, "BMP:" + bmp),
       bmp,
       comes_back::pixels,
       false,
       -1,
       one + "\n",
       {"--opaque"}},
      {"PNG RGB into DXT5, --opaque",
       dxt5,
       im(dds, {"-alpha", "off"}, "PNG24:" + png),
       png,
       comes_back::pixels_near,
       false,
       -1,
       one + ": 1 encoded into DXT blocks\n",
       {"--opaque"}},
      // Mipmaps, the default of every editor, were refused.
      {"DDS of DXT1 with mipmaps", dxt1,
       im(dds, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=4"}, dds), dds,
       comes_back::blocks, false, -1, one + ": 1 taken from a DDS's largest mipmap level\n"},
      {"DDS of the other DXT format", dxt1,
       im(dds, {"-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"}, dds), dds,
       comes_back::pixels_near, false, -1, one + ": 1 encoded into DXT blocks\n"},
      {"DDS uncompressed into DXT5: one block changes", dxt5,
       im(dds, {"-define", "dds:compression=none", "-define", "dds:mipmaps=0"}, dds), dds,
       comes_back::pixels_near, false, 1, one + ": 1 encoded into DXT blocks\n"},
      {"PNG into DXT1: one changed pixel changes one block", dxt1, im(dds, {}, "PNG32:" + png), png,
       comes_back::pixels_near, false, 1, one + ": 1 encoded into DXT blocks\n"},
      {"PNG RGB into DXT5, its alpha kept", dxt5, im(dds, {"-alpha", "off"}, "PNG24:" + png), png,
       comes_back::pixels_near, true, 1,
       one + ": 1 encoded into DXT blocks, 1 keeping the container's alpha\n"},
      // Pillow opens dunmarrow's bitmaps as opaque pictures: its save keeps
      // the container's alpha, not 255 on every pixel.
      {"Pillow's PNG of a swizzled ARGB8", swizzled,
       pil(bmp, "im.putpixel((1, 1), (255, 0, 0))\nim.save('" + png + "')"), png,
       comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
      {"Pillow's bitmap of an RGB picture", swizzled,
       pil(bmp, "im = im.convert('RGB')\nim.putpixel((1, 1), (255, 0, 0))\nim.save('" + bmp + "')"),
       bmp, comes_back::pixels, true, -1, one + ": 1 keeping the container's alpha\n"},
  };
  for (const source_case& test : cases) {
    if (test.save[0] == python_tool && !pillow) continue;
    for (const bool like : {false, true}) {
      SCOPED_TRACE(std::string(test.what) + (like ? ", --like" : ", plain"));
      temp_folder folder;
      const bytes container = build_phyr(test.texture);
      write_file(folder.path() / "game.dat",
                 build_archive({{"poem.txt", to_bytes("a poem\n"), packing::zlib},
                                {"tex/rock.phyre", container, packing::zlib}}));
      const fs::path tree = folder.path() / "tree";
      const run_result first = unpack(folder.path() / "game.dat", tree, {"tex"});
      ASSERT_EQ(first.exit_status, 0) << first.err;
      const bool argb8 = test.texture.tag == "ARGB8";
      const std::string copy = argb8 ? bmp : dds;
      const bytes before = pixels_of(tree, copy);
      const run_result saved = run_program(test.save, tree);
      ASSERT_EQ(saved.exit_status, 0) << saved.err;
      bytes want = pixels_of(tree, test.saved_as);
      ASSERT_EQ(want.size(), before.size());
      if (test.alpha_kept) {
        for (std::size_t i = 3; i < want.size(); i += 4) want[i] = before[i];
      }
      const bytes source = read_file(tree / test.saved_as);

      std::vector<std::string> arguments = test.options;
      if (like) arguments.insert(arguments.end(), {"--like", "../game.dat"});
      arguments.insert(arguments.end(), {"../new.dat", "."});
      const run_result packed = pack(arguments, tree);
      EXPECT_EQ(packed.exit_status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_EQ(packed.out, test.summary);
      const fs::path again = folder.path() / "again";
      const run_result unpacked = unpack(folder.path() / "new.dat", again, {"tex"});
      ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
      // The picture is no file of the new archive.
      EXPECT_EQ(unpacked.files.size(), first.files.size());
      const bytes got = pixels_of(again, copy);
      ASSERT_EQ(got.size(), want.size());
      if (test.back == comes_back::pixels) {
        EXPECT_EQ(got, want);
      } else if (test.back == comes_back::blocks) {
        const bytes& back = unpacked.files.at(copy);
        const std::size_t level = test.texture.data.size();
        EXPECT_EQ(bytes(back.begin() + 128, back.end()),
                  bytes(source.begin() + 128, source.begin() + 128 + level));
      } else {
        // libsquish's error on these pictures: a few levels on average.
        std::uint64_t error = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
          error += static_cast<std::uint64_t>(std::abs(int{got[i]} - int{want[i]}));
        EXPECT_LE(error, got.size() * 4) << "mean error over 4 levels";
      }
      const bytes& now = unpacked.files.at("tex/rock.phyre");
      ASSERT_EQ(now.size(), container.size());
      const std::size_t start = phyr_data_offset(test.texture);
      const std::size_t end = start + test.texture.data.size();
      EXPECT_EQ(bytes(now.begin(), now.begin() + start),
                bytes(container.begin(), container.begin() + start));
      EXPECT_EQ(bytes(now.begin() + end, now.end()),
                bytes(container.begin() + end, container.end()));
      if (test.changed_blocks >= 0) {
        const std::size_t block = test.texture.tag == "DXT1" ? 8 : 16;
        int changed = 0;
        for (std::size_t at = start; at < end; at += block)
          changed += std::memcmp(now.data() + at, container.data() + at, block) != 0;
        EXPECT_EQ(changed, test.changed_blocks);
      }
      EXPECT_EQ(unpacked.files.at("poem.txt"), first.files.at("poem.txt"));
    }
  }
}

// The stored bytes of every entry of an archive, in table order.
std::vector<bytes> stored_data_of(const bytes& archive) {
  std::vector<bytes> data;
  for (const archive_entry& record : records_of(archive)) {
    const auto* from = archive.data() + record.data_offset;
    data.emplace_back(from, from + record.stored_length);
  }
  return data;
}

// A container stored under its own copy's name: the unpack writes the
// copy over it. Found: the pack took that copy as the entry's data, so that
// the entry began "DDS " or "BM" instead of "PHYR", with status 0 and no
// line. Its bytes now come from the original; an edit of the copy there,
// having no container to go into, is refused.
TEST(TextureWriteBack, AContainerUnderItsOwnCopysNameComesFromTheOriginal) {
  struct own_name_case {
    const char* what;
    std::string name;
    bytes container;
    packing pack;
    bool edit;
  };
  const std::vector<own_name_case> cases = {
      {"DXT1 as pic.dds, stored", "pic.dds", build_phyr(noise_dxt_texture("DXT1", 8, 8, 71)),
       packing::stored, false},
      {"ARGB8 as img.bmp, compressed", "img.bmp", argb8_container(4, 4, true, 72), packing::zlib,
       false},
      {"DXT5 as pic.dds, edited", "pic.dds", build_phyr(noise_dxt_texture("DXT5", 8, 8, 73)),
       packing::zlib, true},
  };
  for (const own_name_case& test : cases) {
    SCOPED_TRACE(test.what);
    temp_folder folder;
    const bytes original =
        build_archive({{"a.txt", to_bytes("a\n")}, {test.name, test.container, test.pack}});
    write_file(folder.path() / "game.dat", original);
    const fs::path tree = folder.path() / "tree";
    ASSERT_EQ(unpack(folder.path() / "game.dat", tree, {}).exit_status, 0);
    if (test.edit) write_file(tree / test.name, edited(read_file(tree / test.name), 130, 74));
    const run_result packed = pack({"--like", "../game.dat", "../new.dat", "."}, tree);
    if (test.edit) {
      EXPECT_EQ(packed.exit_status, 255);
      EXPECT_EQ(packed.err, "Refusing " + test.name +
                                ": the unpack writes the copy of its container over it, so an "
                                "edit there cannot go back\n");
      EXPECT_FALSE(fs::exists(folder.path() / "new.dat"));
      continue;
    }
    EXPECT_EQ(packed.exit_status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    EXPECT_EQ(packed.out, "");
    EXPECT_EQ(stored_data_of(read_file(folder.path() / "new.dat")), stored_data_of(original));
  }
}
}  // namespace

// A picture painted only where its container is transparent, whose alpha
// the editor dropped: the container's alpha is kept, so nothing it painted
// shows, and no block changes. Found: the edit was left out with status 0
// and no line. Now a line says so, and --opaque takes the picture's
// pixels.
TEST(TextureWriteBack, AnEditHiddenByTheContainersTransparencyIsSaid) {
  if (!fs::exists(convert_tool)) GTEST_SKIP() << convert_tool << " is missing";
  phyr_texture texture = noise_dxt_texture("DXT5", 8, 8, 7);
  for (std::size_t block = 0; block < texture.data.size(); block += 16)
    std::fill(texture.data.begin() + static_cast<std::ptrdiff_t>(block),
              texture.data.begin() + static_cast<std::ptrdiff_t>(block + 8), 0);
  const bytes container = build_phyr(texture);
  for (const bool like : {false, true}) {
    for (const bool opaque : {false, true}) {
      SCOPED_TRACE(std::string(like ? "--like" : "plain") + (opaque ? ", --opaque" : ""));
      temp_folder folder;
      write_file(folder.path() / "game.dat",
                 build_archive({{"tex/rock.phyre", container, packing::zlib}}));
      const fs::path tree = folder.path() / "tree";
      ASSERT_EQ(unpack(folder.path() / "game.dat", tree, {"tex"}).exit_status, 0);
      const run_result saved = run_program({convert_tool, "tex/rock.dds", "-alpha", "off", "-fill",
                                            "#ff0000", "-draw", "point 1,1", "PNG24:tex/rock.png"},
                                           tree);
      ASSERT_EQ(saved.exit_status, 0) << saved.err;
      std::vector<std::string> arguments;
      if (opaque) arguments.push_back("--opaque");
      if (like) arguments.insert(arguments.end(), {"--like", "../game.dat"});
      arguments.insert(arguments.end(), {"../new.dat", "."});
      const run_result packed = pack(arguments, tree);
      const run_result unpacked =
          unpack(folder.path() / "new.dat", folder.path() / "again", {"tex"});
      ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
      EXPECT_EQ(unpacked.files.count("tex/rock.png"), 0u);
      if (opaque) {
        EXPECT_EQ(packed.exit_status, 0) << packed.err;
        EXPECT_EQ(packed.out,
                  "1 texture was written back into its container: 1 encoded into DXT blocks\n");
        EXPECT_NE(unpacked.files.at("tex/rock.phyre"), container);
      } else {
        EXPECT_EQ(packed.exit_status, 255);
        EXPECT_EQ(packed.err,
                  "Leaving out tex/rock.png: it differs from the texture of tex/rock.phyre only "
                  "where that texture is transparent (--opaque takes the picture's pixels as "
                  "opaque)\n");
        EXPECT_EQ(packed.out, "");
        EXPECT_EQ(unpacked.files.at("tex/rock.phyre"), container);
      }
    }
  }
}
