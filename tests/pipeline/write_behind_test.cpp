// The writing threads on their own: every file handed over is written
// whole and let go of, however many go through the window of descriptors;
// a failure removes exactly the files handed over after the first failed
// one and names that one, whichever thread met it first.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "numbered_name.h"
#include "pipeline/write_behind.h"
#include "program_runner.h"
#include "stepped_bytes.h"

namespace fs = std::filesystem;

namespace {

bytes numbered(std::size_t size, int seed) {
  return stepped_bytes(size, 13, 0, static_cast<std::size_t>(seed));
}

// A job writing head and tail (two parts, each owning its bytes) to fd.
write_job job_for(int fd, const std::string& path, const bytes& head, const bytes& tail,
                  std::shared_ptr<const void> holds) {
  write_job job;
  job.holds = std::move(holds);
  for (const bytes* part : {&head, &tail}) {
    auto owned = std::make_shared<const bytes>(*part);
    job.parts.push_back(part_of(owned, {owned->data(), owned->size()}));
  }
  job.fd = fd;
  job.path = path;
  return job;
}

int create_new(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

TEST(WriteBehind, EveryFileIsWrittenWholeAndLetGoOf) {
  temp_folder folder;
  write_behind_ptr writers = start_write_behind(4, 8);
  ASSERT_NE(writers, nullptr);
  auto holds = std::make_shared<int>(0);
  const int files = 300;  // many times the window of 8
  // Small files are written by the caller itself, larger ones by the
  // threads; both kinds interleave.
  auto size_of = [](int i) { return static_cast<std::size_t>(i % 2 == 0 ? i * 37 : 70000 + i); };
  for (int i = 0; i < files; ++i) {
    const fs::path path = folder.path() / numbered_name("f", i);
    const int fd = create_new(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(hand_over_write(
        *writers, job_for(fd, path.string(), numbered(size_of(i), i), numbered(i % 5, -i), holds)));
  }
  EXPECT_EQ(settle_writes(*writers).outcome, settle_outcome::all_written);
  EXPECT_EQ(holds.use_count(), 1) << "a written file's holds must be let go of";
  for (int i = 0; i < files; ++i) {
    bytes expected = numbered(size_of(i), i);
    append(expected, numbered(i % 5, -i));
    EXPECT_EQ(read_file(folder.path() / numbered_name("f", i)), expected) << i;
  }
}

TEST(WriteBehind, AFailureRemovesTheLaterFilesAndNamesTheFirstFailed) {
  struct failure_case {
    const char* what;   // the fault the row would let through
    int failing;        // the index of the file that cannot be written
    int files;          // how many are handed over
    bool out_of_room;   // /dev/full (tried again, alone) or a descriptor not open for writing
    std::string error;  // the system's words
  };
  const failure_case cases[] = {
      {"the first file fails: every other one is removed", 0, 40, true, "No space left on device"},
      {"a middle file fails: those before it stay whole", 17, 40, true, "No space left on device"},
      // 39 is small, written by the caller while earlier files still wait
      // for a thread: they must be written, not dropped.
      {"the last file fails: nothing to remove", 39, 40, true, "No space left on device"},
      {"a failure other than room is not tried again", 17, 40, false, "Bad file descriptor"},
  };
  // Written by the threads but for every third, which the caller writes.
  auto size_of = [](int i) { return static_cast<std::size_t>(i % 3 == 0 ? 5000 : 70000); };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    write_behind_ptr writers = start_write_behind(4, 64);
    ASSERT_NE(writers, nullptr);
    const fs::path failing = folder.path() / "failing";
    write_file(failing, numbered(10, 1));
    for (int i = 0; i < c.files; ++i) {
      const fs::path path = i == c.failing ? failing : folder.path() / numbered_name("f", i);
      int fd = -1;
      if (i != c.failing) {
        fd = create_new(path);
      } else {
        fd = c.out_of_room ? ::open("/dev/full", O_WRONLY | O_CLOEXEC)
                           : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      }
      ASSERT_GE(fd, 0);
      write_job job = job_for(fd, path.string(), numbered(size_of(i), i), {}, nullptr);
      job.entry = static_cast<std::uint32_t>(i);
      if (!hand_over_write(*writers, std::move(job))) break;  // removed already
    }
    testing::internal::CaptureStderr();
    const settled_writes settled = settle_writes(*writers);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settled.outcome, settle_outcome::ended);
    EXPECT_EQ(settled.entry, static_cast<std::uint32_t>(c.failing));
    EXPECT_EQ(err, "Could not write " + failing.string() + " (" + c.error + ")\n");
    for (int i = 0; i < c.files; ++i) {
      if (i == c.failing) continue;
      const fs::path path = folder.path() / numbered_name("f", i);
      if (i < c.failing) {
        EXPECT_EQ(read_file(path), numbered(size_of(i), i)) << i;
      } else {
        EXPECT_FALSE(fs::exists(path)) << i << " must be removed";
      }
    }
    EXPECT_EQ(read_file(failing), numbered(10, 1)) << "the failing file's own name stays";
    // The writers take files again after a settle.
    const fs::path next = folder.path() / "next";
    ASSERT_TRUE(hand_over_write(
        *writers, job_for(create_new(next), next.string(), numbered(5, 5), {}, nullptr)));
    EXPECT_EQ(settle_writes(*writers).outcome, settle_outcome::all_written);
    EXPECT_EQ(read_file(next), numbered(5, 5));
  }
}

}  // namespace
