// Writing at an offset, which the packer's staged archive is written by:
// the bytes must land exactly there, whatever the file held before and
// however far beyond its end, and the descriptor's own position must stay
// where it was, for the writes that go on from it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "files/file_io.h"
#include "program_runner.h"

namespace {

TEST(WriteAt, PutsTheBytesExactlyAtTheOffsetAndLeavesThePositionAlone) {
  struct write_case {
    const char* fault;  // what a write that fails the row gets wrong
    std::string before;
    std::uint64_t offset;
    std::string data;
    std::string after;
  };
  const write_case cases[] = {
      {"the bytes written at the position instead of the offset", "abcdefgh", 2, "XY", "abXYefgh"},
      {"a write past the end that does not grow the file with zeros between", "ab", 5, "Z",
       std::string("ab\0\0\0Z", 6)},
      {"an empty write that changes the file", "abc", 1, "", "abc"},
      {"a write over the end cut at the old size", "abcd", 3, "XYZ", "abcXYZ"},
  };
  temp_folder folder;
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto path = folder.path() / "out";
    write_file(path, to_bytes(c.before));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 1, SEEK_SET), 1);
    EXPECT_TRUE(write_at(fd, c.offset, c.data.data(), c.data.size()));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1);  // the position is the caller's
    ::close(fd);
    EXPECT_EQ(read_file(path), to_bytes(c.after));
  }
}

TEST(WriteAt, FailsWithTheSystemsErrorOnADescriptorNotOpenForWriting) {
  temp_folder folder;
  const auto path = folder.path() / "in";
  write_file(path, to_bytes("abc"));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_FALSE(write_at(fd, 0, "x", 1));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
  EXPECT_EQ(read_file(path), to_bytes("abc"));
}

}  // namespace
