#include "names/printable_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableName, EscapesControlBytesAndKeepsEveryOtherByte) {
  struct row {
    std::string name;
    std::string shown;
  };
  const row rows[] = {
      // A carriage return and an erase-line sequence wiped the warning on a terminal.
      {"x\r\033[2K/../y", "x\\r\\033[2K/../y"},
      // A newline made two lines of one.
      {"x\n/etc/passwd", "x\\n/etc/passwd"},
      {"a\tb", "a\\tb"},
      // NUL and the other control bytes in three octal digits, not two or one.
      {std::string("a\0b", 3), "a\\000b"},
      {"\x01\x1f\x7f", "\\001\\037\\177"},
      // Bytes above 0x7F are Shift-JIS (or any other text): kept, 0x5C second bytes too.
      {"\x95\x5c\x8e\xa6.txt", "\x95\x5c\x8e\xa6.txt"},
      {"\xff\x80", "\xff\x80"},
      // A backslash is no escape of ours: kept, so that a Windows path reads as one.
      {"sub\\x.txt", "sub\\x.txt"},
      {" ~plain-name_0.dat", " ~plain-name_0.dat"},
      {"", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(printable_name(r.name), r.shown);
  }
}

}  // namespace
