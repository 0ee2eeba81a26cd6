// The texture path through the program: entries that are PHYR containers
// get a converted file beside them.

#include <gtest/gtest.h>

#include <string>

#include "phyr_builder.h"
#include "program_runner.h"
#include "stepped_bytes.h"

namespace {

bytes blocks(std::size_t size) { return stepped_bytes(size, 37, 0, 11); }

bytes dxt_container(const std::string& tag, const bytes& data) {
  return build_phyr({.tag = tag,
                     .width = 256,
                     .height = 128,
                     .swizzle_mark = 0,
                     .data = data,
                     .tag_offset = 300});
}

std::uint32_t le32(const bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(TextureCommandLine, WritesDdsAndBitmapBesideTheirContainers) {
  bytes dxt5 = dxt_container("DXT5", blocks(512));
  bytes dxt1 = dxt_container("DXT1", blocks(256));
  // 4 x 2 swizzled: two leaves side by side; after the flip the image rows
  // are source pixels 0 1 4 5 and 2 3 6 7.
  bytes swizzled_pixels;
  for (std::uint8_t k = 0; k < 8; ++k)
    swizzled_pixels.insert(swizzled_pixels.end(), {k, 0x10, 0x20, 0xFF});
  bytes argb8 = build_phyr({.tag = "ARGB8",
                            .width = 4,
                            .height = 2,
                            .swizzle_mark = 0x00018529,
                            .data = swizzled_pixels,
                            .tag_offset = 250});
  bytes no_tag = build_phyr({.tag = "ARGB4",
                             .width = 4,
                             .height = 4,
                             .swizzle_mark = 0,
                             .data = blocks(64),
                             .tag_offset = 200});
  run_result r = extract(build_archive({{"tex/rock.phyre", dxt5, packing::zlib},
                                        {"grass.PHYRE", dxt1, packing::gzip},
                                        {"sky.phyre", argb8, packing::stored},
                                        {"plain.phyre", no_tag, packing::stored},
                                        {"note.txt", to_bytes("DXT1 in a text"), packing::stored}}),
                         {.folders = {"tex"}, .files = {}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.files.size(), 8u);  // five entries, three textures

  EXPECT_EQ(r.files["tex/rock.phyre"], dxt5);
  const bytes& dds = r.files["tex/rock.dds"];
  ASSERT_EQ(dds.size(), 128u + 512);
  EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
  EXPECT_EQ(le32(dds, 12), 128u);  // height
  EXPECT_EQ(le32(dds, 16), 256u);  // width
  EXPECT_EQ(std::string(dds.begin() + 84, dds.begin() + 88), "DXT5");
  EXPECT_EQ(bytes(dds.begin() + 128, dds.end()), blocks(512));

  // The removal of ".phyre" is case-sensitive: only ".PHYRE" goes, as an extension.
  ASSERT_TRUE(r.files.count("grass.dds"));
  EXPECT_EQ(std::string(r.files["grass.dds"].begin() + 84, r.files["grass.dds"].begin() + 88),
            "DXT1");

  const bytes& bmp = r.files["sky.bmp"];
  ASSERT_EQ(bmp.size(), 54u + 32);
  EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
  EXPECT_EQ(le32(bmp, 18), 4u);
  EXPECT_EQ(le32(bmp, 22), 2u);
  bytes expected_rows;
  for (std::uint8_t k : {0, 1, 4, 5, 2, 3, 6, 7})
    expected_rows.insert(expected_rows.end(), {k, 0x10, 0x20, 0xFF});
  EXPECT_EQ(bytes(bmp.begin() + 54, bmp.end()), expected_rows);
  EXPECT_EQ(r.files["sky.phyre"], argb8) << "the entry's file keeps the container's order";
}

TEST(TextureCommandLine, UnswizzleDiagnosticGoesToStandardOutput) {
  // 1 x 1 marked swizzled: the block step halves to nothing four times.
  bytes argb8 = build_phyr({.tag = "ARGB8",
                            .width = 1,
                            .height = 1,
                            .swizzle_mark = 0x00018529,
                            .data = {1, 2, 3, 4},
                            .tag_offset = 200});
  run_result r = extract(build_archive({{"dot.phyre", argb8, packing::stored}}));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  std::string line = "unswizzle_ps3_int: uh oh\n";
  EXPECT_EQ(r.out, line + line + line + line);
  ASSERT_TRUE(r.files.count("dot.bmp"));
  EXPECT_EQ(bytes(r.files["dot.bmp"].begin() + 54, r.files["dot.bmp"].end()), bytes(4, 0))
      << "no leaf reaches the one pixel: it is written as zero";
}

TEST(TextureCommandLine, TexturePathLeavingTheFolderIsSkippedWithAWarning) {
  // Safe as stored; removing ".phyre" makes the texture path "../x.dds". (A
  // folder whose name ends in a dot would not do: Windows drops the dot.)
  const std::string sneaky = "...phyre/x.phyre.y";
  run_result r =
      extract(build_archive({{sneaky, dxt_container("DXT1", blocks(32)), packing::stored},
                             {"after.txt", to_bytes("still here"), packing::stored}}),
              {.folders = {"...phyre"}, .files = {}});
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Skipping texture of " + sneaky + ": path leaves the current directory\n");
  EXPECT_TRUE(r.files.count(sneaky)) << "the entry's own file stays";
  EXPECT_EQ(r.files["after.txt"], to_bytes("still here")) << "the run goes on";
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(TextureCommandLine, TextureOnlyPassesAndDroppedTexturesAreSilent) {
  // ARGB8 first, DXT1 later: the ARGB8 tag decides, and its pixels do not
  // fit, so nothing is converted although the DXT1 texture would be.
  bytes container = build_phyr({.tag = "ARGB8",
                                .width = 64,
                                .height = 64,
                                .swizzle_mark = 0,
                                .data = bytes(300, 0),
                                .tag_offset = 300});
  std::copy_n("DXT1", 4, container.begin() + 400);
  run_result r = extract(build_archive({{"short.phyre", container, packing::stored},
                                        {"only-magic.phyre", to_bytes("PHYR"), packing::stored}}));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(TextureCommandLine, DdsNamedLikeItsContainerReplacesIt) {
  bytes container = dxt_container("DXT1", blocks(64));
  run_result r = extract(build_archive({{"pic.dds", container, packing::stored}}));
  EXPECT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files["pic.dds"].size(), 128u + 64);
}

TEST(TextureCommandLine, TextureThatCannotBeCreatedEndsTheRun) {
  // "a.phyre/b.phyre" has the base name "a/b"; the folder a does not exist.
  run_result r = extract(
      build_archive({{"a.phyre/b.phyre", dxt_container("DXT5", blocks(16)), packing::stored},
                     {"later.txt", to_bytes("not reached"), packing::stored}}),
      {.folders = {"a.phyre"}, .files = {}});
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Could not open a/b.dds (No such file or directory)\n");
  EXPECT_TRUE(r.files.count("a.phyre/b.phyre"));
  EXPECT_FALSE(r.files.count("later.txt"));
}

}  // namespace
