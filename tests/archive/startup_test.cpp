#include "archive/startup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bitmap_codecs.h"
#include "image/bitmap_writer.h"
#include "image/codec_registry.h"
#include "image/codec_registry_test_hooks.h"

namespace {

// Runs check in a child process, whose state start-up may change freely,
// with faults left to the system as the program finds them at launch (a
// sanitizer's runtime catches them in this one); the child's exit status
// is the set of faults it found, 0 for none.
int in_child(int (*check)()) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGSEGV, SIG_DFL);
    _exit(check());
  }
  int status = -1;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool fault_is_caught() {
  struct sigaction action {};
  sigaction(SIGSEGV, nullptr, &action);
  return (action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL;
}

enum start_up_fault : int {
  standard_output_reused = 1,  // a file opened next would take a closed standard output
  killed_by_pipe = 2,          // a reader gone would kill the run instead of a write failing
  killed_by_file_size = 4,     // a file-size limit would kill the run instead of a write failing
  no_bitmap_writer = 8,        // textures of ARGB8 could not be written
  fault_not_caught = 16,       // a fault would end the run without its report
};

// What the program relies on once start_up has run, as it meets it: a
// standard stream closed at launch stays taken, so that no file the run
// opens becomes it; a write to a pipe whose reader has gone, or past the
// file-size limit, fails with its error and the run goes on to report it;
// the bitmap writer is there; a fault is caught for its report.
TEST(StartUp, LeavesTheProcessAsTheProgramNeedsIt) {
  const int faults = in_child([] {
    int found = 0;
    close(1);
    start_up();
    const int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened <= 2) found |= standard_output_reused;
    int ends[2];
    if (pipe(ends) == 0) {
      close(ends[0]);
      if (write(ends[1], "x", 1) != -1 || errno != EPIPE) found |= killed_by_pipe;
    }
    FILE* scratch = std::tmpfile();
    const rlimit limit{1, 1};
    if (scratch != nullptr && setrlimit(RLIMIT_FSIZE, &limit) == 0) {
      if (pwrite(fileno(scratch), "x", 1, 1) != -1 || errno != EFBIG) found |= killed_by_file_size;
    }
    if (find_image_writer("bitmap") != &write_bitmap) found |= no_bitmap_writer;
    if (!fault_is_caught()) found |= fault_not_caught;
    return found;
  });
  EXPECT_EQ(faults, 0) << "standard output reused 1, killed by a pipe 2, killed by the file-size "
                          "limit 4, no bitmap writer 8, a fault not caught 16";
}

// A fault in any step after the first is reported: the crash filter is in
// place before each of them runs.
TEST(StartUp, EveryLaterStepRunsWithFaultsCaught) {
  const int faults = in_child([] {
    if (fault_is_caught()) return 1;  // the check below would prove nothing
    const auto steps = start_up_steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i > 0 && !fault_is_caught()) return 2 + static_cast<int>(i);
      steps[i].run();
    }
    return fault_is_caught() ? 0 : 2;
  });
  EXPECT_EQ(faults, 0) << "1: caught before start-up; 2: never caught; 2 + i: step i runs "
                          "before faults are caught";
}

TEST(StartUp, RegistersTheBitmapReaderWriterAndComposer) {
  forget_image_writer("bitmap");
  register_bitmap_codecs();
  EXPECT_EQ(find_image_writer("bitmap"), &write_bitmap);
  const std::vector<std::string> readers = image_reader_types();
  EXPECT_EQ(std::count(readers.begin(), readers.end(), "bitmap"), 1);
  // The composer the program writes its bitmaps through: a 1 x 1 picture
  // becomes headers and its 4 bytes, not the missing-writer line.
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  const image_file_bytes file = compose_image("x.bmp", pixel, 4, 1, 1, 4);
  EXPECT_EQ(file.refusal, "");
  EXPECT_EQ(file.head.size(), 54u);
  EXPECT_EQ(file.caller_rows.data(), pixel);
}

}  // namespace
