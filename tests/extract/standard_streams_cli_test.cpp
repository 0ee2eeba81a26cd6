// What becomes of a run when its standard output or standard error fails
// or goes where an entry is written. Standard output and standard error are
// not the unpack's job: whatever becomes of them (closed, their reader gone,
// a full disk), it writes every file and ends with the status it would have
// had. The list is the lister's job: a failed write of it ends the run with
// a line naming the cause, but its reader going away ends it quietly. And
// an entry named like the file the run's output goes to is skipped, as the
// archive is, rather than written into its messages.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "full_disk.h"
#include "mixed_archive.h"
#include "numbered_name.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Where a standard stream of the run goes.
enum class stream_end {
  captured,     // a file outside the folder, read afterwards
  closed,       // not open at all (`>&-`)
  reader_gone,  // a pipe whose reading end is closed before the start
  full_disk,    // /dev/full: every write fails with ENOSPC
};

struct spawned_run {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;  // standard output, when captured
  std::string err;  // standard error, when captured
};

// Opens what the stream goes to and returns its descriptor, -1 for closed.
int open_stream_end(stream_end end, const fs::path& capture) {
  switch (end) {
    case stream_end::captured:
      return open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    case stream_end::closed:
      return -1;
    case stream_end::reader_gone: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return -1;
      close(ends[0]);
      return ends[1];
    }
    case stream_end::full_disk:
      return open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  return -1;
}

// Runs command (looked up on PATH) in cwd with its standard streams as
// asked and no standard input; SIGPIPE at its default, as from a shell.
spawned_run spawn_with_streams(std::vector<std::string> command, const fs::path& cwd,
                               stream_end out, stream_end err) {
  temp_folder capture;
  const int out_fd = open_stream_end(out, capture.path() / "out");
  const int err_fd = open_stream_end(err, capture.path() / "err");
  std::vector<char*> args;
  for (std::string& word : command) args.push_back(word.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    // Moved above 2 first, so that one dup2 cannot close the other's source.
    const int out_high = out_fd >= 0 ? fcntl(out_fd, F_DUPFD, 10) : -1;
    const int err_high = err_fd >= 0 ? fcntl(err_fd, F_DUPFD, 10) : -1;
    close(0);
    close(1);
    close(2);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (out_high >= 0) dup2(out_high, 1);
    if (err_high >= 0) dup2(err_high, 2);
    if (out_high >= 0) close(out_high);
    if (err_high >= 0) close(err_high);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  spawned_run run;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  const bytes out_bytes = read_file(capture.path() / "out");
  const bytes err_bytes = read_file(capture.path() / "err");
  run.out.assign(out_bytes.begin(), out_bytes.end());
  run.err.assign(err_bytes.begin(), err_bytes.end());
  return run;
}

std::map<std::string, bytes> files_in(const fs::path& folder) {
  std::map<std::string, bytes> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

// Many textures whose unswizzle prints its line, a refused name (a warning on standard error)
// half-way, and a file at the end that only a run that went on to the end writes.
bytes chatty_archive() {
  std::vector<entry_layout> entries;
  for (std::uint32_t i = 0; i < 120; ++i) {
    entries.push_back({numbered_name("odd", i) + ".phyre", argb8_container(3, 3, true, i)});
    if (i == 60) entries.push_back({"../up.txt", to_bytes("refused\n")});
  }
  entries.push_back({"after.txt", to_bytes("the last entry\n")});
  return build_archive(entries);
}

struct stream_case {
  const char* id;
  stream_end out;
  stream_end err;
};

TEST(StandardStreams, AnUnpackGoesOnWhateverBecomesOfThem) {
  const stream_case rows[] = {
      // Killed by SIGPIPE at the first line once the reader of `| head` is done.
      {"standard output's reader gone", stream_end::reader_gone, stream_end::captured},
      // The first file opened would take descriptor 1 and the lines with it.
      {"standard output closed", stream_end::closed, stream_end::captured},
      {"standard output on a full disk", stream_end::full_disk, stream_end::captured},
      // The warning's write is the one that fails.
      {"standard error's reader gone", stream_end::captured, stream_end::reader_gone},
      {"standard error closed", stream_end::captured, stream_end::closed},
      {"standard error on a full disk", stream_end::captured, stream_end::full_disk},
      {"both closed", stream_end::closed, stream_end::closed},
      {"both with their readers gone", stream_end::reader_gone, stream_end::reader_gone},
  };
  if (testing_windows_program()) {
    GTEST_SKIP() << "Wine gives a Windows program its standard handles its own way";
  }
  temp_folder work;
  write_file(work.path() / "game.dat", chatty_archive());
  fs::create_directory(work.path() / "plain");
  const spawned_run plain =
      spawn_with_streams({program_under_test(), "../game.dat"}, work.path() / "plain",
                         stream_end::captured, stream_end::captured);
  ASSERT_EQ(plain.exit_status, 255);
  ASSERT_EQ(plain.err, "Skipping ../up.txt: path leaves the current directory\n");
  ASSERT_FALSE(plain.out.empty());
  const std::map<std::string, bytes> expected = files_in(work.path() / "plain");
  ASSERT_EQ(expected.count("after.txt"), 1u);
  for (const bool one_processor : {true, false}) {
    SCOPED_TRACE(one_processor ? "one processor" : "all processors");
    for (const stream_case& row : rows) {
      SCOPED_TRACE(row.id);
      const fs::path out = work.path() / "out";
      fs::remove_all(out);
      fs::create_directory(out);
      std::vector<std::string> argv;
      if (one_processor) argv = {"taskset", "-c", "0"};
      argv.push_back(program_under_test());
      argv.push_back("../game.dat");
      const spawned_run r = spawn_with_streams(argv, out, row.out, row.err);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_status, 255);
      EXPECT_TRUE(files_in(out) == expected) << "the files differ from a plain run's";
      if (row.out == stream_end::captured) {
        EXPECT_EQ(r.out, plain.out);
      }
      if (row.err == stream_end::captured) {
        EXPECT_EQ(r.err, plain.err);
      }
    }
  }
}

TEST(StandardStreams, TheListersFailedWriteIsTold) {
  struct list_case {
    const char* id;
    stream_end out;
    const char* err;  // the whole of standard error
  };
  const list_case rows[] = {
      // Exited 0 with nothing said.
      {"on a full disk", stream_end::full_disk,
       "Could not write the list (No space left on device)\n"},
      {"closed", stream_end::closed, "Could not write the list (Bad file descriptor)\n"},
      // `| head`: a lister may end quietly, but not with status 0 or a signal.
      {"its reader gone", stream_end::reader_gone, ""},
  };
  if (testing_windows_program()) {
    GTEST_SKIP() << "Wine gives a Windows program its standard handles its own way";
  }
  std::vector<entry_layout> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back({numbered_name("f", i), to_bytes("")});
  temp_folder work;
  write_file(work.path() / "game.dat", build_archive(entries));
  for (const list_case& row : rows) {
    SCOPED_TRACE(row.id);
    const spawned_run r = spawn_with_streams({lister_under_test(), "game.dat"}, work.path(),
                                             row.out, stream_end::captured);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err, row.err);
  }
}

// A list sent to a file on a disk that fills part-way: the first writes
// go through, a later one fails, and that failure is told. It exited 0
// with a quarter of the list in the file.
TEST(StandardStreams, TheListersWriteThatFillsTheDiskIsTold) {
  if (testing_windows_program()) GTEST_SKIP() << "the disk is a Linux mount";
  full_disk disk(2);
  SKIP_UNLESS_DISK_IS_READY(disk);
  std::vector<entry_layout> entries;
  std::string whole_list;
  for (int i = 0; i < 20000; ++i) {
    entries.push_back({numbered_name("f", i), to_bytes("")});
    whole_list += numbered_name("f", i) + "\n";
  }
  ASSERT_GT(whole_list.size(), 2 * full_disk::page_size());
  temp_folder work;
  write_file(work.path() / "game.dat", build_archive(entries));
  const fs::path list = disk.folder() / "list.txt";
  const run_result r = run_program(
      {"/bin/sh", "-c", "'" + lister_under_test() + "' game.dat > '" + list.string() + "'"},
      work.path());
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Could not write the list (No space left on device)\n");
  const bytes written = read_file(list);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), whole_list.size());
  EXPECT_EQ(std::string(written.begin(), written.end()), whole_list.substr(0, written.size()));
}

}  // namespace

namespace {

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The program under test as a shell starts it, its launcher (if any) first.
std::string shell_words_for_program() {
  std::string words;
  for (const std::string& word : program_launcher()) words += quoted(word) + " ";
  return words + quoted(program_under_test());
}

// `dunmarrow game.dat > report.txt` where report.txt is also an entry (and
// 2> for standard error): the entry was written into the file the lines go
// to, and the buffered lines then over its first bytes; status 0.
TEST(StandardStreams, AnEntryNamedLikeTheRunsOwnOutputIsSkipped) {
  struct own_output_case {
    const char* id;
    const char* before;       // a shell command run first in the folder, or ""
    const char* redirection;  // in the folder, where the entries go
    const char* file;         // the file the redirection names
    std::vector<entry_layout> entries;
    std::string err;         // standard error, when it is not the file
    std::string file_holds;  // what the file holds afterwards
  };
  const bytes odd = argb8_container(3, 3, true, 1);
  const std::string skipped_out = "Skipping report.txt: it is where this run's output goes\n";
  const std::vector<own_output_case> rows = {
      {"an entry at standard output's file",
       "",
       "> report.txt",
       "report.txt",
       {{"odd.phyre", odd}, {"report.txt", to_bytes("the entry's bytes\n")}},
       skipped_out,
       ""},
      {"a texture at standard output's file",
       "",
       "> odd.bmp",
       "odd.bmp",
       {{"odd.phyre", odd}},
       "Skipping texture of odd.phyre: it is where this run's output goes\n",
       ""},
      {"an entry at standard error's file",
       "",
       "2> log.txt",
       "log.txt",
       {{"../up.txt", to_bytes("refused\n")}, {"log.txt", to_bytes("the entry's bytes\n")}},
       "",
       "Skipping ../up.txt: path leaves the current directory\n"
       "Skipping log.txt: it is where this run's output goes\n"},
      // Through a hard link, as for the archive: the same file under another name.
      {"an entry at a hard link to standard output's file",
       ": > report.txt && ln report.txt alias.txt && ",
       "> report.txt",
       "report.txt",
       {{"alias.txt", to_bytes("the entry's bytes\n")}},
       "Skipping alias.txt: it is where this run's output goes\n",
       ""},
  };
  if (testing_windows_program()) {
    GTEST_SKIP() << "Wine's handles for the standard streams it inherits name no file";
  }
  for (const own_output_case& row : rows) {
    SCOPED_TRACE(row.id);
    for (const char* processors : {"one processor", "all processors"}) {
      SCOPED_TRACE(processors);
      temp_folder work;
      const fs::path out = work.path() / "out";
      fs::create_directory(out);
      std::vector<entry_layout> entries = row.entries;
      entries.push_back({"after.txt", to_bytes("the last entry\n")});
      write_file(work.path() / "game.dat", build_archive(entries));
      const std::string command =
          std::string(row.before) +
          (std::string(processors) == "one processor" ? "taskset -c 0 " : "") +
          shell_words_for_program() + " ../game.dat " + row.redirection;
      const run_result r = run_program({"/bin/sh", "-c", command}, out);
      EXPECT_EQ(r.exit_status, 255);
      EXPECT_EQ(r.err, row.err);
      EXPECT_EQ(r.files.count("after.txt"), 1u) << "the run went on";
      const bytes held = r.files.count(row.file) ? r.files.at(row.file) : bytes{};
      std::string holds(held.begin(), held.end());
      if (row.file_holds.empty()) {
        // Standard output's file holds the unswizzle's lines, if any, alone.
        EXPECT_EQ(holds.find("the entry's bytes"), std::string::npos);
        EXPECT_EQ(holds.find_first_not_of("unswizzle_ps3_int: uh oh\n"), std::string::npos);
      } else {
        EXPECT_EQ(holds, row.file_holds);
      }
    }
  }
}

}  // namespace
