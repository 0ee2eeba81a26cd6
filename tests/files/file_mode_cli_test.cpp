// The modes of the files the program creates: readable and writable by
// whoever the user's umask lets in (mode 0666 less the umask), as tar, unzip
// and cp create theirs. Every kind of file it writes is checked: an entry's
// file, a DDS texture and a bitmap, which are written through different
// callers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "phyr_builder.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// The test's own umask for the length of one run; the program inherits it.
class umask_for_run {
 public:
  explicit umask_for_run(mode_t mask) : previous_(::umask(mask)) {}
  ~umask_for_run() { ::umask(previous_); }
  umask_for_run(const umask_for_run&) = delete;
  umask_for_run& operator=(const umask_for_run&) = delete;

 private:
  mode_t previous_;
};

struct mode_run {
  run_result result;
  std::map<std::string, unsigned> modes;  // permission bits of every file left, by name
};

// Runs the program on the archive in a fresh folder under the umask, after
// placing the given files (mode 0600) there, and reads the modes it left.
mode_run run_under_umask(const bytes& archive, mode_t mask,
                         const std::vector<std::string>& existing_private_files = {}) {
  temp_folder work;
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  write_file(work.path() / "archive.dat", archive);
  for (const std::string& name : existing_private_files) {
    write_file(out / name, bytes{'o', 'l', 'd'});
    fs::permissions(out / name, fs::perms::owner_read | fs::perms::owner_write);
  }
  mode_run run;
  {
    umask_for_run scoped(mask);
    run.result = run_program({program_under_test(), (work.path() / "archive.dat").string()}, out);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0) {
      run.modes[entry.path().filename().string()] = info.st_mode & 07777;
    }
  }
  return run;
}

// One entry's file, the container it came from, a DDS texture and a bitmap.
bytes archive_of_every_kind_of_file() {
  bytes pixels(4 * 4 * 4, 0x5a);
  return build_archive({
      {"entry.txt", bytes{'h', 'e', 'l', 'l', 'o'}, packing::zlib},
      {"blocks.phyre",
       build_phyr(
           {.tag = "DXT1", .width = 4, .height = 4, .swizzle_mark = 0, .data = bytes(8, 0x11)})},
      {"pixels.phyre",
       build_phyr({.tag = "ARGB8", .width = 4, .height = 4, .swizzle_mark = 0, .data = pixels})},
  });
}

TEST(CreatedFileModes, EveryFileTheProgramCreatesIsAsOpenAsTheUmaskAllows) {
  struct mode_case {
    mode_t umask;
    unsigned expected;
    const char* fault;
  };
  const mode_case cases[] = {
      // Created for the owner alone (0600): the machine's other users could
      // not read what was unpacked, where Windows and every unpacker let them.
      {022, 0644, "umask 022"},
      // The umask overridden (a fixed mode set after creation, or fchmod):
      // a user who keeps files private would find them opened up.
      {077, 0600, "umask 077"},
      // A fixed 0644 instead of 0666 less the umask: it passes the two rows
      // above but takes away the group's write that this umask grants.
      {002, 0664, "umask 002"},
  };
  const std::vector<std::string> created = {"entry.txt", "blocks.phyre", "blocks.dds",
                                            "pixels.phyre", "pixels.bmp"};
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.fault);
    mode_run run = run_under_umask(archive_of_every_kind_of_file(), c.umask);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    ASSERT_EQ(run.modes.size(), created.size());
    for (const std::string& name : created) {
      SCOPED_TRACE(name);
      ASSERT_EQ(run.modes.count(name), 1u);
      if (testing_windows_program()) {
        // Under Wine its server creates the file, with the server's own
        // umask, so only what the Windows flags ask for can be seen: read
        // and write (a file created without _S_IWRITE would be read-only).
        EXPECT_EQ(run.modes[name] & 0600u, 0600u) << std::oct << "mode 0" << run.modes[name];
      } else {
        EXPECT_EQ(run.modes[name], c.expected) << std::oct << "mode 0" << run.modes[name];
      }
    }
  }
}

TEST(CreatedFileModes, AnOverwrittenFileKeepsItsMode) {
  // The program truncates a file it finds and leaves its mode alone; a
  // chmod on every file written would open up a file the user had made
  // private.
  mode_run run =
      run_under_umask(build_archive({{"kept.txt", bytes{'n', 'e', 'w'}}}), 022, {"kept.txt"});
  EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
  ASSERT_EQ(run.modes.count("kept.txt"), 1u);
  EXPECT_EQ(run.modes["kept.txt"], 0600u) << std::oct << "mode 0" << run.modes["kept.txt"];
  EXPECT_EQ(run.result.files["kept.txt"], (bytes{'n', 'e', 'w'}));
}

}  // namespace
