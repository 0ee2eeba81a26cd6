#include "names/path_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathSafety, JudgesNamesFromTheArchive) {
  struct safety_case {
    std::string path;
    bool stays_inside;
  };
  const safety_case cases[] = {
      {"file.txt", true},
      {"dir/sub/file", true},
      {"dir\\file", true},
      {"..file", true},  // a name that merely starts with dots
      {"a/..b/c", true},
      {"./file", true},
      {"", true},              // empty: the open fails, it leaves nothing
      {"/etc/passwd", false},  // absolute
      {"\\x", false},          // absolute with a backslash
      {"C:x", false},          // drive letter
      {"c:\\x", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a\\..\\x", false},  // backslash separates components too
      {"a/..", false},
      {std::string("ok\0/../../x", 11), true},  // the opened path ends at the NUL
      {std::string("../x\0ok", 7), false},
  };
  for (const safety_case& c : cases) EXPECT_EQ(path_stays_inside(c.path), c.stays_inside) << c.path;
}

}  // namespace
