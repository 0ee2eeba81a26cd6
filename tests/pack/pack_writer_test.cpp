// The packer's writer and names, in process: a file whose length is no
// longer what the plan found ends the run naming it, on one thread and with
// workers, leaving the old archive and nothing beside it; the stored names
// of the PATHs given.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mixed_archive.h"
#include "numbered_name.h"
#include "pack/folder_walk.h"
#include "pack/pack_planning.h"
#include "pack/pack_writer.h"
#include "pack/stored_name.h"
#include "program_runner.h"
#include "run_end/run_report.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

TEST(PackWriter, FileThatChangedSizeEndsTheRunAndLeavesOldArchive) {
  struct change {
    const char* what;
    std::size_t found;   // the length the plan holds
    std::size_t actual;  // the length the file has when it is read
  };
  const std::vector<change> changes = {
      {"grew, held whole", 1000, 1001},
      {"shrank, held whole", 1000, 999},
      {"grew, copied a block at a time", (21 << 20), (21 << 20) + 1},
      {"shrank, copied a block at a time", (21 << 20), (21 << 20) - 1},
  };
  for (const change& test : changes) {
    for (unsigned workers : {0u, 4u}) {
      SCOPED_TRACE(std::string(test.what) + ", workers " + std::to_string(workers));
      temp_folder folder;
      const fs::path file = folder.path() / "data.bin";
      write_file(file, noise_bytes(test.actual, 1));
      write_file(folder.path() / "before.txt", to_bytes("before"));
      const fs::path output = folder.path() / "old.dat";
      write_file(output, to_bytes("old"));
      pack_plan plan;
      plan.entries.push_back(
          {(folder.path() / "before.txt").string(), "before.txt", 6, 1, true, {}, {}});
      plan.entries.push_back({file.string(), "data.bin", test.found, 0, true, {}, {}});
      testing::internal::CaptureStderr();
      const int status = write_packed_archive(plan, output.string(), 6, workers);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, -1);
      EXPECT_EQ(err, file.string() + ": the file changed size while it was read\n");
      EXPECT_EQ(read_file(output), to_bytes("old"));
      std::size_t items = 0;
      for (const auto& item : fs::directory_iterator(folder.path()))
        items += item.is_regular_file();
      EXPECT_EQ(items, 3u);
      reset_run_report();
    }
  }
}

// A file swapped after the plan found it (the race of a file replaced
// while the run packs) is refused, not read through what now stands at its
// name: on one thread and with workers, held whole and copied a block at a
// time, the old archive stays and nothing is left beside it.
TEST(PackWriter, FileReplacedAfterItWasFoundIsRefused) {
  struct swap {
    const char* what;
    void (*make)(const fs::path& file, const fs::path& other);
  };
  const std::vector<swap> swaps = {
      {"a symbolic link of the same length to another file",
       [](const fs::path& file, const fs::path& other) {
         fs::remove(file);
         fs::create_symlink(other.filename(), file);
       }},
      {"another file of the same length renamed over it",
       [](const fs::path& file, const fs::path& other) {
         fs::copy_file(other, file.string() + ".new");
         fs::rename(file.string() + ".new", file);
       }},
      {"a FIFO, which must not be waited on",
       [](const fs::path& file, const fs::path&) {
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
       }},
  };
  for (const swap& test : swaps) {
    for (const std::size_t size : {std::size_t{1000}, std::size_t{21} << 20}) {
      for (unsigned workers : {0u, 4u}) {
        std::string trace = test.what;
        trace += ", " + numbered_name("bytes ", static_cast<int>(size)) + ", " +
                 numbered_name("workers ", static_cast<int>(workers));
        SCOPED_TRACE(trace);
        temp_folder folder;
        const fs::path file = folder.path() / "data.bin";
        const fs::path other = folder.path() / "secret.bin";
        write_file(file, noise_bytes(size, 1));
        write_file(other, noise_bytes(size, 2));
        write_file(folder.path() / "before.txt", to_bytes("before"));
        const fs::path output = folder.path() / "old.dat";
        write_file(output, to_bytes("old"));
        pack_plan plan;
        for (const fs::path& path : {folder.path() / "before.txt", file}) {
          path_info info;
          ASSERT_TRUE(inspect_path(path.string(), &info));
          plan.entries.push_back(
              {path.string(), path.filename().string(), info.size, 1, true, {}, info.identity});
        }
        test.make(file, other);
        testing::internal::CaptureStderr();
        const int status = write_packed_archive(plan, output.string(), 6, workers);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1);
        EXPECT_EQ(err, "Refusing " + file.string() + ": it was replaced after it was found\n");
        EXPECT_EQ(read_file(output), to_bytes("old"));
        std::size_t items = 0;
        for (const auto& item : fs::directory_iterator(folder.path()))
          items += !item.is_directory();
        EXPECT_EQ(items, 4u);
        reset_run_report();
      }
    }
  }
}

// An edited texture copy is opened as every file the plan found: a link or
// another file put at its name after it was judged is refused, never read
// into the container.
TEST(PackWriter, TextureCopyReplacedAfterItWasJudgedEndsTheRun) {
  struct swap {
    const char* what;
    void (*make)(const fs::path& copy, const fs::path& other);
  };
  const swap swaps[] = {
      {"a symbolic link to another file",
       [](const fs::path& copy, const fs::path& other) {
         fs::remove(copy);
         fs::create_symlink(other.filename(), copy);
       }},
      {"another file renamed over it",
       [](const fs::path& copy, const fs::path& other) {
         fs::copy_file(other, copy.string() + ".new");
         fs::rename(copy.string() + ".new", copy);
       }},
  };
  for (const swap& test : swaps) {
    for (unsigned workers : {0u, 4u}) {
      SCOPED_TRACE(std::string(test.what) + (workers > 0 ? ", with workers" : ", alone"));
      temp_folder folder;
      const fs::path container = folder.path() / "rock.phyre";
      const fs::path copy = folder.path() / "rock.dds";
      const fs::path other = folder.path() / "secret.dds";
      write_file(container, dxt_container("DXT1", 8, 1));
      write_file(copy, to_bytes("the copy as it was judged"));
      write_file(other, to_bytes("a file the copy's name now reaches"));
      const fs::path output = folder.path() / "old.dat";
      write_file(output, to_bytes("old"));
      path_info found, judged;
      ASSERT_TRUE(inspect_path(container.string(), &found));
      ASSERT_TRUE(inspect_path(copy.string(), &judged));
      pack_plan plan;
      plan.entries.push_back(
          {container.string(), "rock.phyre", found.size, 1, true, {}, found.identity});
      plan.entries[0].texture_copy = copy.string();
      plan.entries[0].texture_copy_size = judged.size;
      plan.entries[0].texture_copy_identity = judged.identity;
      test.make(copy, other);
      testing::internal::CaptureStderr();
      const int status = write_packed_archive(plan, output.string(), 6, workers);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, -1);
      EXPECT_EQ(err, "Refusing " + copy.string() + ": it was replaced after it was found\n");
      EXPECT_EQ(read_file(output), to_bytes("old"));
      reset_run_report();
    }
  }
}

// An entry's length is 32 bits: the plan takes a file of 4 GiB less a byte
// and refuses one byte more, before anything is read or written.
TEST(PackPlan, LengthLimitIsThirtyTwoBits) {
  pack_plan plan;
  testing::internal::CaptureStderr();
  EXPECT_EQ(plan_plain_pack({{"largest.bin", 0xFFFFFFFFull, {}}}, 6, true, false, &plan), 0);
  EXPECT_EQ(plan_plain_pack({{"huge.bin", 0x100000000ull, {}}}, 6, true, false, &plan), -1);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Refusing huge.bin: its 4294967296 bytes are more than an entry holds (4 GiB less a byte)\n");
  ASSERT_EQ(plan.entries.size(), 1u);
  EXPECT_EQ(plan.entries[0].compressed_flag, 0u) << "data above 20 MiB are stored";
  reset_run_report();
}

TEST(PackNames, StoredNameOfArgument) {
  struct name_case {
    const char* given;
    bool accepted;
    const char* stored;
  };
  const std::vector<name_case> cases = {
      {".", true, ""},           // the current folder: its files carry no prefix
      {"./a//b/", true, "a/b"},  // empty and "." components would make names dunmarrow splits oddly
      {"a/./b", true, "a/b"},
      {"..x/y..", true, "..x/y.."},  // dots inside a component are no parent folder
      {"/etc", false, ""},           // absolute
      {"C:x", false, ""},            // a drive letter, absolute on Windows
      {"a/../b", false, ""},         // a .. component, even one that stays inside
      {"..", false, ""},
      {"a\\..\\b", false, ""},  // a .. between backslashes, which the unpack splits on too
  };
  for (const name_case& test : cases) {
    SCOPED_TRACE(test.given);
    std::string stored = "unset";
    EXPECT_EQ(stored_name_of_argument(test.given, &stored), test.accepted);
    if (test.accepted) {
      EXPECT_EQ(stored, test.stored);
    }
  }
}

}  // namespace
