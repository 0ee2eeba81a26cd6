// Files written side by side: on all processors the loop opens every file
// in table order and other threads write it, yet a run that meets a write
// failure must leave what the one-processor run leaves: the same line (the
// first failing file's, in table order), nothing of any later entry (no
// file, no line), a file that stood before the run untouched unless every
// earlier write succeeded, and the same status. Each case is run on one
// processor and on all, and the two are held to each other and to the line
// expected.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "full_disk.h"
#include "mixed_archive.h"
#include "program_runner.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> all_processors() {
  std::vector<int> all;
  for (unsigned p = 0; p < std::max(2u, std::thread::hardware_concurrency()); ++p) {
    all.push_back(static_cast<int>(p));
  }
  return all;
}

bytes pattern(std::size_t size, std::uint32_t seed) {
  bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + i / 509) & 0xFF);
  }
  return out;
}

// Entries named prefix0000, prefix0001, ... of the given size each.
void add_entries(std::vector<entry_layout>& entries, const std::string& prefix, int count,
                 std::size_t size, packing pack = packing::stored) {
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
    entries.push_back({name, pattern(size, static_cast<std::uint32_t>(entries.size())), pack});
  }
}

enum class fault { file_size_limit, full_disk };

struct fault_case {
  const char* what = "";  // the fault the row would let through
  fault kind = fault::file_size_limit;
  std::size_t limit = 0;  // the file-size limit in bytes, or the disk's free pages
  std::vector<entry_layout> entries;
  std::map<std::string, bytes> planted;  // files standing in the folder before the run
  std::string line;                      // the one line of the run
  std::map<std::string, bytes> expected;  // files the folder holds afterwards, with their bytes
};

struct fault_run {
  run_result apart;
  run_result merged;  // both streams as one, in the order written
};

// The archive run twice in a fresh folder on the given processors: the
// streams apart, then as one stream. Null when the disk cannot be made.
std::unique_ptr<fault_run> run_case(const fault_case& c, const std::vector<int>& processors,
                                    std::string* why_not) {
  auto result = std::make_unique<fault_run>();
  temp_folder work;
  const fs::path archive = work.path() / "archive.dat";
  write_file(archive, build_archive(c.entries));
  for (bool merge : {false, true}) {
    std::unique_ptr<full_disk> disk;
    temp_folder plain;
    fs::path out = plain.path();
    if (c.kind == fault::full_disk) {
      // The planted files come first, so that the room left is the same.
      disk = std::make_unique<full_disk>(c.limit);
      if (!disk->ready()) {
        *why_not = disk->why_not();
        return nullptr;
      }
      out = disk->folder();
    }
    for (const auto& [name, contents] : c.planted) write_file(out / name, contents);
    run_options options;
    options.processors = processors;
    options.merge_output = merge;
    if (c.kind == fault::file_size_limit) options.file_size_limit = c.limit;
    (merge ? result->merged : result->apart) =
        run_program({program_under_test(), archive.string()}, out, options);
  }
  return result;
}

fault_case make_case(const char* what, fault kind, std::size_t limit, const char* line) {
  fault_case c;
  c.what = what;
  c.kind = kind;
  c.limit = limit;
  c.line = line;
  return c;
}

std::vector<fault_case> fault_cases() {
  const std::size_t page = full_disk::page_size();
  std::vector<fault_case> cases;
  {
    // Writers still busy with later files when the limit is met: one of
    // them left behind, or a later line printed first.
    fault_case c = make_case("a file-size limit in the middle, many new files after it", fault::file_size_limit, 128 * 1024, "Could not write big (File too large)\n");
    add_entries(c.entries, "before", 40, 70000);
    c.entries.push_back({"big", pattern(300000, 1), packing::zlib});
    add_entries(c.entries, "after", 100, 3000);
    add_entries(c.entries, "afterbig", 100, 70000);
    c.entries.push_back({"../leaves", to_bytes("x")});  // a warning no one may see
    add_entries(c.entries, "late", 100, 100, packing::zlib);
    cases.push_back(std::move(c));
  }
  {
    // A file that stood before the run, after the failing entry: emptied
    // too early, it would lose its bytes though the run never reached it.
    fault_case c = make_case("a file that existed before, after the failing entry", fault::file_size_limit, 128 * 1024, "Could not write big (File too large)\n");
    add_entries(c.entries, "before", 10, 70000);
    c.entries.push_back({"kept", to_bytes("the new bytes\n")});  // written: before the fault
    c.entries.push_back({"big", pattern(200000, 2)});
    add_entries(c.entries, "after", 30, 70000);
    c.entries.push_back({"old", to_bytes("must never be written\n")});
    add_entries(c.entries, "late", 30, 5000);
    c.planted = {{"kept", to_bytes("the old bytes, longer than the new\n")},
                 {"old", to_bytes("the bytes from before the run\n")}};
    c.expected = {{"kept", to_bytes("the new bytes\n")},
                  {"old", to_bytes("the bytes from before the run\n")}};
    cases.push_back(std::move(c));
  }
  {
    // Lines of later entries (a warning, the unswizzle's line on standard
    // output) printed before the earlier entry's failure is known.
    fault_case c = make_case("later entries' lines after a failing write", fault::file_size_limit, 64 * 1024, "Could not write big (File too large)\n");
    c.entries.push_back({"big", pattern(100000, 3)});
    c.entries.push_back({"../x", to_bytes("x")});
    c.entries.push_back({"odd.phyre", argb8_container(3, 3, true, 4)});
    c.entries.push_back({"cut", compress_bytes(pattern(5000, 5), packing::zlib)});
    cases.push_back(std::move(c));
  }
  {
    // A full disk, with many new files after the failing one taking room
    // beside it: a file before it may then fail in the run on all
    // processors only, or the wrong file be named, or the room the later
    // files took stay taken.
    fault_case c = make_case("a full small tmpfs with many new files after the failing entry", fault::full_disk, 0, "Could not write full (No space left on device)\n");
    add_entries(c.entries, "before", 24, 20 * page);
    c.entries.push_back({"full", pattern(40 * page, 6)});
    add_entries(c.entries, "after", 200, 17 * page);
    add_entries(c.entries, "aftersmall", 100, page);
    c.limit = 24 * 20 + 5;  // before* fit, full gets five of its forty pages
    c.planted = {{"old", to_bytes("the bytes from before the run\n")}};
    c.expected = c.planted;
    c.entries.push_back({"old", to_bytes("must never be written\n")});
    cases.push_back(std::move(c));
  }
  {
    // The same, with the run's files compressed, so that writing overlaps
    // inflating.
    fault_case c = make_case("a full small tmpfs under compressed entries", fault::full_disk, 0, "Could not write full (No space left on device)\n");
    add_entries(c.entries, "before", 24, 20 * page, packing::zlib);
    c.entries.push_back({"full", pattern(40 * page, 7), packing::zlib});
    add_entries(c.entries, "after", 200, 17 * page, packing::zlib);
    c.limit = 24 * 20 + 5;
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(FilesSideBySide, AWriteThatFailsLeavesWhatTheOneProcessorRunLeaves) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
  for (const fault_case& c : fault_cases()) {
    SCOPED_TRACE(c.what);
    if (c.kind == fault::file_size_limit && testing_windows_program()) {
      continue;  // a file-size limit is a POSIX process limit (Wine itself is held to it)
    }
    std::string why_not;
    const std::unique_ptr<fault_run> one = run_case(c, {0}, &why_not);
    if (one == nullptr) GTEST_SKIP() << why_not;
    // Several runs on all processors: the writers' timing differs each time.
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      const std::unique_ptr<fault_run> many = run_case(c, all_processors(), &why_not);
      ASSERT_NE(many, nullptr) << why_not;
      for (const fault_run* run : {one.get(), many.get()}) {
        EXPECT_EQ(run->apart.signal, 0);
        EXPECT_EQ(run->apart.exit_status, 255);
        EXPECT_EQ(run->apart.err, c.line);
        EXPECT_EQ(run->apart.out, "");
        EXPECT_EQ(run->merged.exit_status, 255);
        EXPECT_EQ(run->merged.out, c.line);
        for (const auto& [name, contents] : c.expected) {
          ASSERT_EQ(run->apart.files.count(name), 1u) << name;
          EXPECT_EQ(run->apart.files.at(name), contents) << name;
        }
        // Nothing of the entries after the failing one.
        for (const auto& [name, contents] : run->apart.files) {
          EXPECT_NE(name.rfind("after", 0), 0u) << name;
          EXPECT_NE(name.rfind("late", 0), 0u) << name;
        }
      }
      EXPECT_TRUE(one->apart.files == many->apart.files) << "the folders differ";
      EXPECT_TRUE(one->merged.files == many->merged.files) << "the folders differ";
      if (one->apart.files != many->apart.files) {
        for (const auto& [name, contents] : one->apart.files) {
          auto it = many->apart.files.find(name);
          if (it == many->apart.files.end()) {
            ADD_FAILURE() << "missing on all processors: " << name;
          } else if (it->second != contents) {
            ADD_FAILURE() << "differs: " << name << " " << contents.size() << " against "
                          << it->second.size();
          }
        }
        for (const auto& [name, contents] : many->apart.files) {
          if (one->apart.files.count(name) == 0) ADD_FAILURE() << "extra on all processors: " << name;
        }
      }
    }
  }
}

}  // namespace
