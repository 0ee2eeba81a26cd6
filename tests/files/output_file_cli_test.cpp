// Output files the machine refuses to take: a write that fails ends the run
// with "Could not write %s (%s)\n" and status 255, what was written before
// stays, and no later entry is written. The full disk is a small tmpfs
// (tests/support/full_disk.h), so that a write runs out of room part-way
// through a file; a link to /dev/full would be replaced by a new file now.
//
// The other faults from the machine are tested where they arise: a read
// error on the archive (its path names a folder) in
// tests/extract/extract_cli_test.cpp, an allocation that fails in
// tests/run_end/crash_report_cli_test.cpp, and an empty archive, /dev/null and
// an archive shorter than its own table in tests/extract.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "full_disk.h"
#include "phyr_builder.h"
#include "program_runner.h"
#include "stepped_bytes.h"

namespace fs = std::filesystem;

namespace {

bytes counting(std::size_t size) { return stepped_bytes(size, 7, 251); }

// Runs the archive (kept off the disk under test) in the folder out, with
// a file-size limit when it is not 0.
run_result extract_into(const bytes& archive, const fs::path& out,
                        std::uint64_t file_size_limit = 0) {
  temp_folder work;
  write_file(work.path() / "archive.dat", archive);
  return run_program({program_under_test(), (work.path() / "archive.dat").string()}, out, 0,
                     file_size_limit);
}

std::size_t pages_for(std::size_t size) {
  return (size + full_disk::page_size() - 1) / full_disk::page_size();
}

// True when part is a beginning of whole, and shorter.
bool cut_short_of(const bytes& part, const bytes& whole) {
  return part.size() < whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The runner starts the program with SIGXFSZ at its default action, so
// that only the program's own start-up keeps a file-size limit from killing
// it: checked here with this process ignoring the signal, as some shells
// and CI runners do, and a child that shows what it started with.
TEST(OutputFileFaults, ProgramsStartWithTheFileSizeSignalAtItsDefault) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
  temp_folder folder;
  const run_result r = run_program({"/bin/cat", "/proc/self/status"}, folder.path());
  sigaction(SIGXFSZ, &before, nullptr);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\nSigIgn:\\s*([0-9a-f]+)\n"))) << r.out;
  const std::uint64_t ignored = std::stoull(m[1].str(), nullptr, 16);
  EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGXFSZ - 1)), 0u) << m[1].str();
}

TEST(OutputFileFaults, FileSizeLimitEndsTheRunAtTheEntryThatCrossesIt) {
  if (testing_windows_program()) {
    // Windows has no SIGXFSZ for the program to ignore; under Wine the
    // signal reaches Wine itself, which it kills.
    GTEST_SKIP() << "a file-size limit is a POSIX process limit";
  }
  const bytes small = counting(100);
  const bytes big = counting(10000);
  for (packing pack : {packing::stored, packing::zlib}) {
    SCOPED_TRACE(pack == packing::stored ? "stored" : "zlib");
    temp_folder out;
    run_result r = extract_into(
        build_archive(
            {{"small.txt", small, pack}, {"big.bin", big, pack}, {"after.txt", small, pack}}),
        out.path(), 4096);
    EXPECT_EQ(r.signal, 0) << "SIGXFSZ must not end the program";
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err, "Could not write big.bin (File too large)\n");
    // What was written stays, the first 4096 bytes of the failing entry
    // included; the entry after it is never begun.
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files["small.txt"], small);
    EXPECT_EQ(r.files["big.bin"], bytes(big.begin(), big.begin() + 4096));
  }
}

TEST(OutputFileFaults, FullDiskEndsTheRun) {
  // Room for before.txt and one page of full.bin, which needs three.
  full_disk disk(2);
  SKIP_UNLESS_DISK_IS_READY(disk);
  const bytes full = counting(3 * full_disk::page_size());
  run_result r = extract_into(
      build_archive(
          {{"before.txt", counting(10)}, {"full.bin", full}, {"after.txt", counting(10)}}),
      disk.folder());
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Could not write full.bin (No space left on device)\n");
  // What fitted stays; the entry after it is never begun.
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files["before.txt"], counting(10));
  EXPECT_TRUE(cut_short_of(r.files["full.bin"], full)) << r.files["full.bin"].size() << " bytes";
}

TEST(OutputFileFaults, FullDiskUnderATextureEndsTheRun) {
  // The entry's own file is written; its converted file runs out of room
  // part-way, and the run ends there.
  struct texture_case {
    const char* tag;
    const char* converted;
  };
  for (const texture_case c : {texture_case{"DXT5", "tex.dds"}, texture_case{"ARGB8", "tex.bmp"}}) {
    SCOPED_TRACE(c.tag);
    // 32 x 64 ARGB8 pixels fill the 8192 bytes, so that either file is
    // more than two pages long.
    bytes container = build_phyr(
        {.tag = c.tag, .width = 32, .height = 64, .swizzle_mark = 0, .data = counting(8192)});
    full_disk disk(pages_for(container.size()) + 1);
    SKIP_UNLESS_DISK_IS_READY(disk);
    run_result r = extract_into(
        build_archive({{"tex.phyre", container}, {"after.txt", counting(10)}}), disk.folder());
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err,
              std::string("Could not write ") + c.converted + " (No space left on device)\n");
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files["tex.phyre"], container);
    EXPECT_GT(r.files[c.converted].size(), 0u);
    EXPECT_LT(r.files[c.converted].size(), 8192u);
  }
}

}  // namespace
