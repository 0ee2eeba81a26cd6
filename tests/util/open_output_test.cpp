// The door's open when the process has no descriptor to spare: while files
// are in flight, their descriptors are what the one-thread run would have
// closed already, so the open waits for them (the settle hook) and is tried
// again; only with nothing in flight is the failure the run's line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "util/output_file.h"
#include "util/run_report.h"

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

struct hook_state {
  descriptors_used_up* descriptors = nullptr;
  bool frees_one = false;  // a file was in flight and is written now
  bool go_on = true;       // false: a file in flight failed and ended the run
  int calls = 0;
};

bool settle_for_test(void* context) {
  auto& state = *static_cast<hook_state*>(context);
  ++state.calls;
  if (state.frees_one) state.descriptors->give_one_back();
  return state.go_on;
}

TEST(OpenOutput, AnOpenOutOfDescriptorsWaitsForTheFilesInFlight) {
  struct open_case {
    const char* fault;  // what a door that fails the row does wrong
    bool frees_one;
    bool go_on;
    int status;
    const char* line;
    bool created;
  };
  const open_case cases[] = {
      // A run on all processors ends where the one-processor run goes on.
      {"the limit met beside files in flight taken for the run's end", true, true, status_ok, "",
       true},
      // Nothing in flight: the same line as on one processor, not a retry
      // that hides it or waits for ever.
      {"the limit met with nothing in flight not reported", false, true, status_failed,
       "Could not open new.bin (Too many open files)\n", false},
      // A file in flight failed: its line ended the run, the door adds none.
      {"a line printed after a failed file in flight", true, false, status_failed, "", false},
  };
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.fault);
    temp_folder folder;
    const std::string path = (folder.path() / "new.bin").string();
    const std::string shown = "new.bin";
    int fd = -2;
    int status = 0;
    std::string err;
    reset_run_report();
    // The capture takes a descriptor of its own, before there are none.
    testing::internal::CaptureStderr();
    int calls = 0;
    {
      descriptors_used_up descriptors;
      hook_state state{&descriptors, c.frees_one, c.go_on, 0};
      // The name printed is the one given: opened in the folder, as the
      // program opens its files.
      const fs::path before = fs::current_path();
      fs::current_path(folder.path());
      status = open_output(shown, kept_files{}, output_role::entry_file, shown,
                           {settle_for_test, &state}, &fd);
      fs::current_path(before);
      calls = state.calls;
      if (fd >= 0) ::close(fd);
    }
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 1) << "the files in flight waited for once";
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(fd >= 0, c.created);
    EXPECT_EQ(fs::exists(path), c.created);
  }
}

}  // namespace
