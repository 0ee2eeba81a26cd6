// The pictures ImageMagick writes, as an editor's saves: each is read here
// and compared with ImageMagick's own decode of the same file, exactly
// where the format is lossless, within the few levels by which DXT
// decoders round differently where it is not. Skipped where
// /usr/bin/convert is missing (named in full: another "convert" may come
// first on PATH).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/editor_picture.h"
#include "program_runner.h"

namespace {

const char* const convert_tool = "/usr/bin/convert";

void run_convert(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  std::vector<std::string> argv = {convert_tool};
  argv.insert(argv.end(), args.begin(), args.end());
  const run_result r = run_program(argv, folder);
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

struct save_case {
  const char* fault;              // what a reader that fails the row does wrong
  std::vector<std::string> save;  // convert's arguments after the source
  std::string file;
  const char* kind;
  std::uint32_t levels;
  bool has_alpha;
  int tolerance;  // per channel, against convert's decode
};

TEST(EditorSaves, ReadAsImageMagickDecodesThem) {
  if (!std::filesystem::exists(convert_tool)) GTEST_SKIP() << convert_tool << " is missing";
  temp_folder folder;
  // 64 x 32 without symmetry: a red-to-blue gradient from top to bottom, a
  // yellow "F" at the left, alpha rising from left to right; of 8 bits, so
  // that its 16-bit save (each value times 257) reduces to it again under
  // any rounding.
  run_convert({"-size",
               "64x32",
               "gradient:red-blue",
               "-fill",
               "yellow",
               "-draw",
               "rectangle 8,4 13,27",
               "-draw",
               "rectangle 8,4 30,9",
               "-draw",
               "rectangle 8,14 24,19",
               "-alpha",
               "set",
               "-channel",
               "A",
               "-fx",
               "0.25+0.75*i/w",
               "+channel",
               "-depth",
               "8",
               "source.png"},
              folder.path());
  const save_case cases[] = {
      // The plain RGBA PNG misread.
      {"RGBA PNG", {}, "rgba.png", "a PNG", 1, true, 0},
      {"interlaced PNG", {"-interlace", "PNG"}, "interlaced.png", "a PNG", 1, true, 0},
      {"16-bit PNG", {"-depth", "16"}, "deep.png", "a PNG", 1, true, 0},
      {"RGB PNG", {"-alpha", "off"}, "rgb.png", "a PNG", 1, false, 0},
      {"palette PNG", {"-colors", "16"}, "PNG8:palette.png", "a PNG", 1, true, 0},
      // ImageMagick's 32-bit bitmap: a V5 header with bit masks.
      {"32-bit bitmap", {}, "BMP:v5.bmp", "a 32-bit bitmap", 1, true, 0},
      {"24-bit bitmap", {"-alpha", "off"}, "BMP3:rgb.bmp", "a 24-bit bitmap", 1, false, 0},
      // Its DDS default: mipmaps (7 levels of 64 x 32).
      {"uncompressed DDS",
       {"-define", "dds:compression=none"},
       "none.dds",
       "an uncompressed DDS",
       7,
       true,
       0},
      {"uncompressed DDS without alpha",
       {"-alpha", "off", "-define", "dds:compression=none"},
       "none-rgb.dds",
       "an uncompressed DDS",
       7,
       false,
       0},
      // DXT decoded other than ImageMagick decodes it, beyond rounding.
      {"DXT5", {"-define", "dds:compression=dxt5"}, "dxt5.dds", "a DDS of DXT5 blocks", 7, true, 2},
      {"DXT1",
       {"-alpha", "off", "-define", "dds:compression=dxt1"},
       "dxt1.dds",
       "a DDS of DXT1 blocks",
       7,
       false,
       2},
  };
  for (const save_case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> args = {"source.png"};
    args.insert(args.end(), c.save.begin(), c.save.end());
    args.push_back(c.file);
    run_convert(args, folder.path());
    const std::string name = c.file.substr(c.file.find(':') + 1);
    run_convert({name, "-depth", "8", "rgba:" + name + ".raw"}, folder.path());
    const bytes file = read_file(folder.path() / name);
    const bytes theirs = read_file(folder.path() / (name + ".raw"));

    const picture_header header = read_picture_header(file);
    ASSERT_EQ(header.refusal, "");
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.width, 64u);
    EXPECT_EQ(header.height, 32u);
    EXPECT_EQ(header.levels, c.levels);
    EXPECT_EQ(header.has_alpha, c.has_alpha);
    const editor_picture picture = read_picture(file, header);
    ASSERT_EQ(picture.header.refusal, "");
    ASSERT_EQ(picture.rgba.size(), theirs.size());
    int worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      const int difference = std::abs(int{picture.rgba[i]} - int{theirs[i]});
      if (difference > worst) {
        worst = difference;
        worst_at = i;
      }
    }
    EXPECT_LE(worst, c.tolerance) << "pixel " << worst_at / 4 << ", channel " << worst_at % 4;
  }
}

}  // namespace
