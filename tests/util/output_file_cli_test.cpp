// Output files the machine refuses to take: a write that fails ends the run
// with "Could not write %s (%s)\n" and status 255, what was written before
// stays, and no later entry is written.
//
// The other faults from the machine are tested where they arise: a read
// error on the archive (its path names a folder) in
// tests/extract/extract_cli_test.cpp, an allocation that fails in
// tests/util/crash_report_cli_test.cpp, and an empty archive, /dev/null and
// an archive shorter than its own table in tests/extract.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "phyr_builder.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

bytes counting(std::size_t size) {
  bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

struct fault_setup {
  std::uint64_t file_size_limit = 0;    // bytes any one file may grow to, or 0
  std::vector<std::string> full_files;  // names that lead to /dev/full, a disk that is full
};

run_result extract_under(const bytes& archive, const fault_setup& setup) {
  temp_folder work;
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  write_file(work.path() / "archive.dat", archive);
  for (const std::string& name : setup.full_files) fs::create_symlink("/dev/full", out / name);
  return run_program({program_under_test(), (work.path() / "archive.dat").string()}, out, 0,
                     setup.file_size_limit);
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
    run_result r = extract_under(
        build_archive(
            {{"small.txt", small, pack}, {"big.bin", big, pack}, {"after.txt", small, pack}}),
        {.file_size_limit = 4096, .full_files = {}});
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
  run_result r = extract_under(
      build_archive(
          {{"before.txt", counting(10)}, {"full.bin", counting(10)}, {"after.txt", counting(10)}}),
      {.file_size_limit = 0, .full_files = {"full.bin"}});
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Could not write full.bin (No space left on device)\n");
  ASSERT_EQ(r.files.size(), 1u);  // full.bin leads to a device, not a file
  EXPECT_EQ(r.files["before.txt"], counting(10));
}

TEST(OutputFileFaults, FullDiskUnderATextureEndsTheRun) {
  // The entry's own file is written; its converted file is not, and the
  // run ends there.
  struct texture_case {
    const char* tag;
    const char* converted;
  };
  for (const texture_case c : {texture_case{"DXT5", "tex.dds"}, texture_case{"ARGB8", "tex.bmp"}}) {
    SCOPED_TRACE(c.tag);
    bytes container = build_phyr(
        {.tag = c.tag, .width = 2, .height = 2, .swizzle_mark = 0, .data = counting(16)});
    run_result r =
        extract_under(build_archive({{"tex.phyre", container}, {"after.txt", counting(10)}}),
                      {.file_size_limit = 0, .full_files = {c.converted}});
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err,
              std::string("Could not write ") + c.converted + " (No space left on device)\n");
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files["tex.phyre"], container);
  }
}

}  // namespace
