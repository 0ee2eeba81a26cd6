#include "names/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct name_case {
  std::string input;
  std::string expected;
};

// Shift-JIS second bytes may equal a backslash or an ASCII letter.
const std::string sjis_backslash = "\x83\x5C";

TEST(PathNames, StripExtension) {
  const name_case cases[] = {
      {"dir/file.txt", "dir/file"},
      {"dir\\file.txt", "dir\\file"},
      {"a.b.c", "a.b"},
      {"file.", "file"},
      {"file", "file"},
      {"dir.d/file", "dir.d/file"},  // a dot in a directory part is no extension
      {"C:\\x.y\\z", "C:\\x.y\\z"},
      {"a.b/c.d", "a.b/c"},
      {".hidden", ""},
      {"dir/.hidden", "dir/"},
      {".", ""},
      {"..", "."},
      {"", ""},
      {"a.b" + sjis_backslash, "a.b" + sjis_backslash},  // single bytes: 0x5C is a separator
      {sjis_backslash + ".txt", sjis_backslash},
  };
  for (const name_case& c : cases) EXPECT_EQ(strip_extension(c.input), c.expected) << c.input;
}

TEST(PathNames, FileNamePart) {
  const name_case cases[] = {
      {"dir/file.txt", "file.txt"},
      {"dir\\file.txt", "file.txt"},
      {"dir/", ""},
      {"/", ""},
      {"file", "file"},
      {"", ""},
      {"\x83\x5C"
       "b",
       "\x83\x5C"
       "b"},  // 0x5C is the second byte of a character
      {"\x9F/b", "\x9F/b"},
      {"\xE0\x5C/b", "b"},  // the 0x2F after the character counts
      {"\xF0\x5C"
       "b",
       "b"},  // 0xF0, 0xA0 and 0x80 are no lead bytes
      {"\xA0\x5C"
       "b",
       "b"},
      {"\x80\x5C"
       "b",
       "b"},
      {"a\x81", "a\x81"},  // a lead byte at the end
  };
  for (const name_case& c : cases) EXPECT_EQ(file_name_part(c.input), c.expected) << c.input;
}

TEST(PathNames, ExtensionOf) {
  const name_case cases[] = {
      {"file.txt", ".txt"}, {"a.b.c", ".c"},         {"file", ""},
      {"file.", "."},       {".hidden", ".hidden"},  {".", "."},
      {"..", "."},          {"dir.d/file", ""},      {"ABC.BMP", ".BMP"},
      {"dir.bmp\\tex", ""}, {"tex.png.bmp", ".bmp"},
  };
  for (const name_case& c : cases) EXPECT_EQ(extension_of(c.input), c.expected) << c.input;
}

TEST(PathNames, LowerCase) {
  const name_case cases[] = {
      {"ABC.BMP", "abc.bmp"},
      {"\x40\x41\x5A\x5B", "\x40\x61\x7A\x5B"},  // only 'A'..'Z' change
      {"\x83\x41.BMP", "\x83\x41.bmp"},          // second byte of a character stays
      {"\xB1\x41", "\xB1\x61"},
      {"\xF0\x41", "\xF0\x61"},
      {"\x80\x41", "\x80\x61"},
      {"\xDF\x41", "\xDF\x61"},
      {"\xE0\x41", "\xE0\x41"},
      {"\xC4\xD6", "\xC4\xD6"},  // bytes from 0x80 up are never lowered
  };
  for (const name_case& c : cases) EXPECT_EQ(lower_case(c.input), c.expected) << c.input;
}

}  // namespace
