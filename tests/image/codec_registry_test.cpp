#include "image/codec_registry.h"
#include "image/codec_registry_test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmap_test_files.h"
#include "f_picture.h"
#include "image/bitmap_reader.h"
#include "image/bitmap_writer.h"
#include "program_runner.h"
#include "run_end_capture.h"

namespace {

struct writer_call {
  std::string path;
  const std::uint8_t* pixels;
  std::uint32_t byte_size, width, height, bytes_per_pixel, palette_count;
  const std::uint8_t* palette;
  std::uint32_t flags;
};

std::vector<writer_call> calls;

std::int32_t recording_writer(const std::string& path, const std::uint8_t* pixels,
                              std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bytes_per_pixel, std::uint32_t palette_count,
                              const std::uint8_t* palette, std::uint32_t flags) {
  calls.push_back(
      {path, pixels, byte_size, width, height, bytes_per_pixel, palette_count, palette, flags});
  return 0;
}

// Puts a writer of the test's in place of "bitmap" and gives back what was
// there before, so that the suites can run in any order.
class CodecRegistry : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = find_image_writer("bitmap");
    calls.clear();
  }
  void TearDown() override {
    if (previous_ != nullptr) {
      register_image_writer("bitmap", previous_);
    } else {
      forget_image_writer("bitmap");
    }
  }

 private:
  image_writer_fn previous_ = nullptr;
};

image f_image() {
  const std::vector<std::uint8_t> rows = f_picture::bottom_up();
  image picture(f_picture::width, f_picture::height, rows.data());
  picture.name = "not passed on";
  picture.spare_word_0 = 5;
  return picture;
}

TEST_F(CodecRegistry, PicksTheBitmapWriterByTheLastExtension) {
  ASSERT_TRUE(register_image_writer("bitmap", recording_writer));
  const image picture = f_image();
  const std::string paths[] = {
      "out.bmp",
      "OUT.BMP",  // the extension's case does not matter
      "tex/sky.Bmp",
      "tex.png.bmp",      // only the last extension counts
      "dir.png/tex.bmp",  // a dot in a folder name does not count
      "dir.png\\tex.bmp",
  };
  for (const std::string& path : paths) {
    calls.clear();
    write_image(picture, path);
    ASSERT_EQ(calls.size(), 1u) << path;
    const writer_call& call = calls[0];
    EXPECT_EQ(call.path, path);              // unchanged, not lower-cased
    EXPECT_EQ(call.pixels, picture.pixels);  // the image's own block, no copy
    EXPECT_EQ(call.byte_size, picture.byte_size);
    EXPECT_EQ(call.width, 3u);
    EXPECT_EQ(call.height, 5u);
    EXPECT_EQ(call.bytes_per_pixel, 4u);
    EXPECT_EQ(call.palette_count, 0u);
    EXPECT_EQ(call.palette, picture.palette);  // even with no palette in use
    EXPECT_EQ(call.flags, 0u);
  }
}

TEST_F(CodecRegistry, EndsTheRunWithoutAWriterForTheType) {
  ASSERT_TRUE(register_image_writer("bitmap", recording_writer));
  const image picture = f_image();
  struct missing_case {
    std::string path;
    std::string type_name;
  };
  const missing_case cases[] = {
      {"out.png", "png"},          {"OUT.PNG", "png"},  // the line keeps the path as given
      {"out.tga", "unknown"},      {"out.dds", "unknown"},
      {"out.bmpx", "unknown"},                          // ".bmp" must match whole
      {"out.bm", "unknown"},       {"bmp", "unknown"},  // no dot, no extension
      {"dir.bmp/tex", "unknown"},  // a folder's extension is none of the file's
      {"dir.bmp\\tex", "unknown"}, {"", "unknown"},
  };
  for (const missing_case& c : cases) {
    SCOPED_TRACE(c.path);
    const ended_run run = catch_run_end([&] { write_image(picture, c.path); });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.err, c.path + ": no image writer for filetype [" + c.type_name + "]\n");
    EXPECT_EQ(image_type_for_path(c.path), c.type_name);
  }
  EXPECT_TRUE(calls.empty());
}

// A control byte of the path is shown escaped, so that the line stays one
// line and cannot drive the terminal.
TEST_F(CodecRegistry, ShowsControlBytesOfThePathEscaped) {
  const image picture = f_image();
  const ended_run run = catch_run_end([&] { write_image(picture, "out\r\033[2K.tga"); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.err, "out\\r\\033[2K.tga: no image writer for filetype [unknown]\n");
  const image_file_bytes composed =
      compose_image("out\n.tga", picture.pixels, picture.byte_size, picture.width, picture.height,
                    picture.bytes_per_pixel);
  EXPECT_EQ(composed.refusal, "out\\n.tga: no image writer for filetype [unknown]\n");
}

TEST_F(CodecRegistry, RegistrationReplacesAndListsByTypeName) {
  ASSERT_TRUE(register_image_writer("bitmap", recording_writer));
  ASSERT_TRUE(register_image_writer("zz test", recording_writer));
  ASSERT_TRUE(register_image_writer("aa test", write_bitmap));
  ASSERT_TRUE(register_image_writer("aa test", recording_writer));  // replaces, adds nothing
  const std::vector<std::string> types = image_writer_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "aa test"), 1);
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
  EXPECT_EQ(find_image_writer("aa test"), &recording_writer);
  EXPECT_EQ(find_image_writer("no such type"), nullptr);
  forget_image_writer("zz test");
  forget_image_writer("aa test");
  EXPECT_EQ(find_image_writer("zz test"), nullptr);

  // a registered "png" writer is found for ".png" paths
  ASSERT_TRUE(register_image_writer("png", recording_writer));
  write_image(f_image(), "a.PNG");
  forget_image_writer("png");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "a.PNG");

  // readers have a registry of their own; registering one twice adds nothing
  ASSERT_TRUE(register_image_reader("bitmap", read_bitmap));
  ASSERT_TRUE(register_image_reader("bitmap", read_bitmap));
  const std::vector<std::string> readers = image_reader_types();
  EXPECT_EQ(std::count(readers.begin(), readers.end(), "bitmap"), 1);
  EXPECT_EQ(std::count(readers.begin(), readers.end(), "zz test"), 0);
}

TEST_F(CodecRegistry, WritesAnImageAsABitmapThroughTheBitmapWriter) {
  ASSERT_TRUE(register_image_writer("bitmap", write_bitmap));
  temp_folder folder;
  const std::string path = (folder.path() / "f.BMP").string();
  write_image(f_image(), path);
  bitmap_file_fields fields;
  fields.width = 3;
  fields.height = 5;
  fields.bit_count = 32;
  EXPECT_EQ(read_file(path), bitmap_file(fields, {}, f_picture::bottom_up()));
}

}  // namespace
