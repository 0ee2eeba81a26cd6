// Faults that once showed on one processor only, or on all only: each run
// on one processor and on all, which must give the same, right result.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "extract/entry_pool.h"
#include "numbered_name.h"
#include "processor_sets.h"
#include "program_runner.h"
#include "sanitizer_build.h"
#include "sparse_file.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<int>> one_and_all_processors() { return {{0}, all_processors()}; }

std::string processors_named(const std::vector<int>& processors) {
  return processors.size() == 1 ? "one processor" : "all processors";
}

run_result run_in_fresh_folder(const fs::path& archive, const run_options& options,
                               const std::vector<std::string>& folders = {}) {
  temp_folder out;
  for (const std::string& folder : folders) fs::create_directories(out.path() / folder);
  return run_program({program_under_test(), archive.string()}, out.path(), options);
}

// A compressed entry of 64 KiB or more whose file cannot be created or
// written: the run ends there with its one line, and nothing the
// inflation left behind may be touched afterwards (a check of the stream
// once went on reading its input after the input was freed).
TEST(EntryFaults, AFileThatCannotBeWrittenAfterALongStreamEndsTheRunCleanly) {
  struct fault_case {
    std::string name;               // the entry's name
    std::uint64_t file_size_limit;  // 0: none
    std::string line;
  };
  const fault_case cases[] = {
      {"missing/x", 0, "Could not open missing/x (No such file or directory)\n"},  // no folder
      {"x", 1024, "Could not write x (File too large)\n"},  // the file-size limit, mid-file
  };
  temp_folder work;
  const fs::path archive = work.path() / "uaf.dat";
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_size_limit != 0 && !program_launcher().empty())
      continue;  // the launcher's own files
    write_file(archive, build_archive({{c.name, noise_bytes(1u << 20, 5), packing::zlib}}));
    for (const std::vector<int>& processors : one_and_all_processors()) {
      SCOPED_TRACE(processors_named(processors));
      for (int attempt = 0; attempt < 5; ++attempt) {
        run_options options;
        options.processors = processors;
        options.file_size_limit = c.file_size_limit;
        const run_result run = run_in_fresh_folder(archive, options);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
      }
    }
  }
}

// The check of the fast inflater's reading runs on the thread that
// prepares the entry; it must fit in the stack the rest of the program
// needs. Under a 32 KiB stack (ulimit -s 32) both runs unpack everything.
TEST(EntryFaults, ASmallStackUnpacksWhatAnyStackDoes) {
  if (address_sanitizer || thread_sanitizer) {
    GTEST_SKIP() << "a sanitizer's stack frames do not fit in 32 KiB";
  }
  if (!program_launcher().empty()) {
    GTEST_SKIP() << "a launched program's stack is not the one ulimit -s sets";
  }
  std::vector<entry_layout> entries;
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (int line = 0; line < 8000; ++line) {
      text += numbered_name("entry ", i) + " line " + std::to_string(line * 7919 % 10007) + "\n";
    }
    entries.push_back({numbered_name("e", i) + ".txt", to_bytes(text),
                       i % 2 == 0 ? packing::zlib : packing::gzip});
  }
  temp_folder work;
  const fs::path archive = work.path() / "texts.dat";
  write_file(archive, build_archive(entries));
  const run_result unlimited = run_in_fresh_folder(archive, run_options{});
  ASSERT_EQ(unlimited.exit_status, 0) << unlimited.err;
  ASSERT_EQ(unlimited.files.size(), entries.size());
  for (const std::vector<int>& processors : one_and_all_processors()) {
    SCOPED_TRACE(processors_named(processors));
    run_options options;
    options.processors = processors;
    options.stack_limit = 32 * 1024;
    const run_result run = run_in_fresh_folder(archive, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.files == unlimited.files) << "the files differ";
  }
}

// An archive of twelve entries that all point at one region of `region`
// bytes at its end, kept sparse: the names are the entries' own.
fs::path sparse_archive(const fs::path& folder, const std::vector<std::string>& names,
                        std::uint64_t region) {
  const auto count = static_cast<std::uint32_t>(names.size());
  bytes tail;
  std::vector<entry_record> records;
  for (const std::string& name : names) {
    entry_record record;
    record.name_offset = tail_offset(count) + tail.size();
    append(tail, name_record(name));
    records.push_back(record);
  }
  const std::uint64_t data_offset = tail_offset(count) + tail.size();
  for (entry_record& record : records) {
    record.data_offset = data_offset;
    record.stored_length = static_cast<std::uint32_t>(region);
  }
  const fs::path path = folder / "sparse.dat";
  write_sparse_file(path, encode_archive(count, records, tail), {}, 0, data_offset + region);
  return path;
}

// The pool may hold the entries it has claimed and not yet seen committed
// only up to its budget, beside the one the loop needs next: whatever the
// archive's shape, the run on all processors holds at most that much more
// than the run on one. Entries whose names are refused are not even read.
TEST(EntryFaults, ThePoolHoldsNoMoreThanItsBudgetBeyondOneProcessor) {
  if (address_sanitizer || thread_sanitizer) {
    GTEST_SKIP() << "a sanitizer's runtime holds memory of its own";
  }
  if (!program_launcher().empty()) GTEST_SKIP() << "the launcher's memory would be counted";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
  constexpr std::uint64_t region = 128u << 20;
  struct shape_case {
    const char* what;
    std::string prefix;    // of the twelve names
    std::string line_0;    // the first line of standard error
    std::uint64_t beyond;  // what all processors may hold beyond one
  };
  const shape_case cases[] = {
      // every name refused: nothing needs reading, on either
      {"refused names", "../u", "Skipping ../u00: path leaves the current directory\n", 32u << 20},
      // the run ends at entry 0, whose folder is missing
      {"a missing folder", "nofolder/m",
       "Could not open nofolder/m00 (No such file or directory)\n",
       pool_memory_budget + (32u << 20)},
  };
  temp_folder work;
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
      names.push_back(c.prefix + (i < 10 ? "0" : "") + std::to_string(i));
    const fs::path archive = sparse_archive(work.path(), names, region);
    const std::vector<std::vector<int>> sets = one_and_all_processors();
    const run_result one = run_in_fresh_folder(archive, run_options{0, 0, sets[0], false});
    const run_result all = run_in_fresh_folder(archive, run_options{0, 0, sets[1], false});
    EXPECT_EQ(one.exit_status, 255);
    EXPECT_EQ(all.exit_status, 255);
    EXPECT_EQ(all.err, one.err);
    EXPECT_EQ(one.err.substr(0, c.line_0.size()), c.line_0);
    EXPECT_TRUE(all.files.empty() && one.files.empty());
    EXPECT_LE(static_cast<std::uint64_t>(all.peak_rss_kib) * 1024,
              static_cast<std::uint64_t>(one.peak_rss_kib) * 1024 + c.beyond)
        << "one processor: " << one.peak_rss_kib << " KiB, all: " << all.peak_rss_kib << " KiB";
  }
}

}  // namespace
