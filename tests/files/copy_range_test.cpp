// Copying a range of one file into another, a piece at a time, and the
// writer's parts that name such a range: the bytes must be exactly the
// range's, whichever way the system copies them, a failed read must be told
// from a failed write and from an input that ends inside the range, and a
// copy resumed at an offset must go on from exactly there.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/output_file.h"
#include "program_runner.h"
#include "stepped_bytes.h"

namespace fs = std::filesystem;

namespace {

bytes numbered(std::size_t size) { return stepped_bytes(size, 11, 769); }

bytes slice(const bytes& data, std::size_t from, std::size_t count) {
  return bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
               data.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(CopyRange, CopiesExactlyTheRangeWhicheverWayTheSystemCopies) {
  const bytes source = numbered(2 * copy_piece_bytes + 4099);
  struct copy_case {
    const char* fault;  // what a copy that fails the row gets wrong
    int extra_flags;    // how the output is opened
    std::uint64_t offset;
    std::uint64_t count;
  };
  const copy_case cases[] = {
      {"a piece lost or repeated at a seam", 0, 3, 2 * copy_piece_bytes + 4000},
      {"the reads and writes the kernel's refusal falls back to", O_APPEND, 17,
       2 * copy_piece_bytes + 1},  // copy_file_range refuses an output opened to append
      {"an empty range writes or reads something", 0, 5, 0},
  };
  temp_folder folder;
  write_file(folder.path() / "in", source);
  const int in = open_for_reading((folder.path() / "in").c_str());
  ASSERT_GE(in, 0);
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const fs::path out_path = folder.path() / "out";
    write_file(out_path, to_bytes("head"));  // the copy goes on at the output's position
    const int out = ::open(out_path.c_str(), O_WRONLY | c.extra_flags);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::lseek(out, 0, SEEK_END), 4);
    std::uint64_t done = 99;
    bool read_failed = true;
    EXPECT_TRUE(copy_range(out, in, c.offset, c.count, &done, &read_failed));
    EXPECT_FALSE(read_failed);
    EXPECT_EQ(done, c.count);
    ::close(out);
    bytes expected = to_bytes("head");
    const bytes range = slice(source, c.offset, c.count);
    expected.insert(expected.end(), range.begin(), range.end());
    EXPECT_TRUE(read_file(out_path) == expected);
  }
  ::close(in);
}

TEST(CopyRange, TellsAFailedReadFromAFailedWrite) {
  temp_folder folder;
  const bytes source = numbered(10000);
  write_file(folder.path() / "in", source);
  const int in = open_for_reading((folder.path() / "in").c_str());
  ASSERT_GE(in, 0);
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const int full = ::open("/dev/full", O_WRONLY);
  const int out = ::open((folder.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  std::uint64_t done = 0;
  bool read_failed = false;

  // The input ends inside the range (cut since the range was taken): the
  // bytes it holds written and the copy ended there, as a whole read ends,
  // neither a failed read nor a file filled with something else.
  EXPECT_TRUE(copy_range(out, in, 9000, 5000, &done, &read_failed));
  EXPECT_FALSE(read_failed);
  EXPECT_EQ(done, 1000u);
  EXPECT_TRUE(read_file(folder.path() / "out") == slice(source, 9000, 1000));

  // An input that cannot be read at an offset fails as a read.
  EXPECT_FALSE(copy_range(out, pipe_ends[0], 0, 10, &done, &read_failed));
  EXPECT_TRUE(read_failed);
  EXPECT_EQ(done, 0u);

  // A full output fails as a write, with the disk's error.
  if (full >= 0) {
    EXPECT_FALSE(copy_range(full, in, 0, 5000, &done, &read_failed));
    EXPECT_FALSE(read_failed);
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
  ::close(out);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ::close(in);
}

// The writer's parts with a range among bytes in memory, resumed after
// `skip` bytes as a file that ran out of room is written on.
TEST(CopyRange, PartsWithARangeResumeAtAnyByte) {
  temp_folder folder;
  const bytes source = numbered(copy_piece_bytes + 300);
  write_file(folder.path() / "in", source);
  const int in = open_for_reading((folder.path() / "in").c_str());
  ASSERT_GE(in, 0);
  const bytes head = to_bytes("HEAD");
  const bytes tail = to_bytes("TAIL");
  const std::vector<file_part> parts = {file_part{nullptr, {head.data(), head.size()}, {}},
                                        part_from({in, 100, copy_piece_bytes + 50, "in.dat"}),
                                        file_part{nullptr, {tail.data(), tail.size()}, {}}};
  bytes whole = head;
  const bytes range = slice(source, 100, copy_piece_bytes + 50);
  whole.insert(whole.end(), range.begin(), range.end());
  whole.insert(whole.end(), tail.begin(), tail.end());
  const std::uint64_t skips[] = {
      0,                         // the range not copied at all
      2,                         // resumed inside the bytes before the range
      4 + copy_piece_bytes / 3,  // resumed inside the range, not at its start
      whole.size() - 1,          // resumed inside the bytes after it
  };
  for (std::uint64_t skip : skips) {
    SCOPED_TRACE(skip);
    const fs::path out_path = folder.path() / "out";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    std::uint64_t written = 0;
    const char* unread = "not reset";
    bool ended = true;
    EXPECT_TRUE(write_parts(out, parts, skip, &written, &unread, &ended));
    EXPECT_EQ(unread, nullptr);
    EXPECT_FALSE(ended);
    EXPECT_EQ(written, whole.size());
    ::close(out);
    EXPECT_TRUE(read_file(out_path) == slice(whole, skip, whole.size() - skip));
  }
  // A range the input no longer holds all of: the file ends where the input
  // does, the parts after it left out (they would not lie where they
  // belong), and no read is said to have failed.
  const std::vector<file_part> beyond = {part_from({in, source.size() - 10, 20, "in.dat"}),
                                         file_part{nullptr, {tail.data(), tail.size()}, {}}};
  const int out = ::open((folder.path() / "out").c_str(), O_WRONLY | O_TRUNC);
  std::uint64_t written = 0;
  const char* unread = "not reset";
  bool ended = false;
  EXPECT_TRUE(write_parts(out, beyond, 0, &written, &unread, &ended));
  EXPECT_EQ(unread, nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(written, 10u);
  ::close(out);
  EXPECT_TRUE(read_file(folder.path() / "out") == slice(source, source.size() - 10, 10));
  ::close(in);
}

}  // namespace
