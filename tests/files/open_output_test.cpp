// The door's open when the process has no descriptor to spare: while files
// are in flight, their descriptors are what the one-thread run would have
// closed already, so the loop settles them and tries the open once more
// (wants_descriptors_back); only with nothing in flight is the failure the
// run's line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "program_runner.h"
#include "run_end/run_report.h"

namespace fs = std::filesystem;

namespace {

// Every descriptor the process may still open, held on /dev/null under a
// lowered limit, so that the next open meets EMFILE; all given back and
// the limit restored at the end.
struct descriptors_used_up {
  struct rlimit saved {};
  std::vector<int> held;
  descriptors_used_up() {
    getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit lowered = saved;
    lowered.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held.push_back(fd);
    }
  }
  ~descriptors_used_up() {
    for (int fd : held) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  // One descriptor given back, as a file in flight is closed once written.
  void give_one_back() {
    if (held.empty()) return;
    ::close(held.back());
    held.pop_back();
  }
};

TEST(OpenOutput, AnOpenOutOfDescriptorsAsksForThemBack) {
  temp_folder folder;
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  const std::string shown = "new.bin";
  reset_run_report();
  // The capture takes a descriptor of its own, before there are none.
  testing::internal::CaptureStderr();
  output_opening refused;
  output_opening retried;
  int status = 0;
  {
    descriptors_used_up descriptors;
    refused = open_output(shown, kept_files{}, at_existing::stop);
    // The loop settles: a file in flight is written and gives its
    // descriptor back, and the open is tried once more.
    descriptors.give_one_back();
    retried = open_output(shown, kept_files{}, at_existing::change);
    if (retried.fd >= 0) ::close(retried.fd);
  }
  {
    // With nothing in flight the failure is the run's line, as on one
    // processor.
    descriptors_used_up descriptors;
    const output_opening last = open_output("other.bin", kept_files{}, at_existing::change);
    status = report_unopened(last, "other.bin", output_role::named_file, "other.bin");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  fs::current_path(before);
  // An open refused for want of descriptors not told from any other failure.
  EXPECT_EQ(refused.outcome, output_open_outcome::failed);
  EXPECT_TRUE(wants_descriptors_back(refused));
  // The retry fails again or leaves nothing at the name.
  EXPECT_EQ(retried.outcome, output_open_outcome::opened);
  EXPECT_TRUE(fs::exists(folder.path() / "new.bin"));
  EXPECT_EQ(status, status_failed);
  EXPECT_EQ(err, "Could not open other.bin (Too many open files)\n");
  EXPECT_FALSE(fs::exists(folder.path() / "other.bin"));
}

TEST(OpenOutput, OnlyAnOpenOutOfDescriptorsIsTriedAgain) {
  temp_folder folder;
  std::FILE* standing = std::fopen((folder.path() / "standing.bin").string().c_str(), "wb");
  ASSERT_NE(standing, nullptr);
  std::fclose(standing);
  // A missing folder on the way: tried again, its line would be delayed or
  // lost behind a second open.
  const output_opening missing =
      open_output((folder.path() / "no" / "file.bin").string(), kept_files{}, at_existing::stop);
  EXPECT_EQ(missing.outcome, output_open_outcome::failed);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(wants_descriptors_back(missing));
  // Something at the name with stop: nothing touched there, and no failure.
  const output_opening stopped =
      open_output((folder.path() / "standing.bin").string(), kept_files{}, at_existing::stop);
  EXPECT_EQ(stopped.outcome, output_open_outcome::stopped);
  EXPECT_EQ(stopped.fd, -1);
  EXPECT_FALSE(wants_descriptors_back(stopped));
}

}  // namespace
