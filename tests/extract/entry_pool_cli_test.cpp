// The run on one processor against the run on several: entries prepared
// ahead by a pool of workers must leave exactly what the one-processor run
// leaves, as a user sees it. Each archive is run both ways and compared on
// its status, both streams (apart and as one stream, in the order written),
// the files and their bytes, and the order in which files were created, as
// the kernel reports it (inotify).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "folder_watch.h"
#include "hostile_archives.h"
#include "mixed_archive.h"
#include "numbered_name.h"
#include "processor_sets.h"
#include "program_runner.h"
#include "sanitizer_build.h"

namespace fs = std::filesystem;

namespace {

struct observed_run {
  run_result apart;                      // status, each stream on its own, files
  std::string one_stream;                // standard output and error as one stream
  int one_stream_status = -1;            // the exit status of that run
  std::vector<std::string> file_events;  // "create a.txt", "create b.dds", ...
};

// What was created in the watched folders, in order.
std::vector<std::string> events_of(folder_watch& watch) {
  std::vector<std::string> events;
  for (const created_entry& entry : watch.created()) {
    events.push_back(entry.what == created_entry::kind::overflow ? "overflow"
                                                                 : "create " + entry.path);
  }
  return events;
}

// Runs the archive twice in fresh folders made the same way, on the given
// processors: once with the streams apart, once as one stream while the
// output folder is watched.
observed_run run_observed(const bytes& archive, const std::vector<std::string>& folders,
                          const std::vector<int>& processors) {
  observed_run observed;
  for (bool watched : {false, true}) {
    temp_folder work;
    fs::path out = work.path() / "out";
    fs::create_directory(out);
    write_file(work.path() / "archive.dat", archive);
    for (const std::string& folder : folders) fs::create_directories(out / folder);
    const std::vector<std::string> argv = {program_under_test(),
                                           (work.path() / "archive.dat").string()};
    if (!watched) {
      observed.apart = run_program(argv, out, run_options{0, 0, processors, false});
      continue;
    }
    folder_watch watch(out);
    run_result merged = run_program(argv, out, run_options{0, 0, processors, true});
    observed.one_stream = merged.out;
    observed.one_stream_status = merged.signal == 0 ? merged.exit_status : -merged.signal;
    observed.file_events = events_of(watch);
  }
  return observed;
}

// One processor against several; both runs must be the same in every way
// that can be seen from outside.
void expect_same_run_on_one_and_many(const bytes& archive,
                                     const std::vector<std::string>& folders) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
  const observed_run one = run_observed(archive, folders, {0});
  const observed_run many = run_observed(archive, folders, all_processors());
  EXPECT_EQ(one.apart.exit_status, many.apart.exit_status);
  EXPECT_EQ(one.apart.signal, 0);
  EXPECT_EQ(many.apart.signal, 0);
  EXPECT_EQ(one.apart.out, many.apart.out);
  EXPECT_EQ(one.apart.err, many.apart.err);
  // The run watched must itself have run as the other did: a launcher that
  // failed to start the program shows here, not as a missing line.
  EXPECT_EQ(one.one_stream_status, one.apart.exit_status);
  EXPECT_EQ(many.one_stream_status, many.apart.exit_status);
  EXPECT_EQ(one.one_stream, many.one_stream);
  EXPECT_TRUE(one.apart.files == many.apart.files) << "the files differ";
  EXPECT_EQ(one.file_events, many.file_events);
  EXPECT_EQ(std::count(one.file_events.begin(), one.file_events.end(), "overflow"), 0);
}

TEST(EntryPool, MixedArchiveIsTheSameOnOneAndManyProcessors) {
  expect_same_run_on_one_and_many(build_archive(mixed_entries()), {"sub"});
}

// The run ends at an entry whose folder is missing, while many entries after
// it have been prepared already: none of them may show, file or line.
TEST(EntryPool, NothingAfterTheEntryThatEndsTheRunShows) {
  std::vector<entry_layout> entries = mixed_entries();
  entries.insert(entries.begin() + 20, {"missing/x.txt", to_bytes("x\n")});
  expect_same_run_on_one_and_many(build_archive(entries), {"sub"});
  // And a texture that ends the run: a container in a folder that exists,
  // whose converted name needs one that does not.
  entries = mixed_entries();
  entries.insert(entries.begin() + 10, {"sub.phyre/a.phyre", dxt_container("DXT5", 8, 1)});
  expect_same_run_on_one_and_many(build_archive(entries), {"sub", "sub.phyre"});
}

// Many small files written side by side, names met again (a file of the
// run emptied and written anew) and sizes that keep several writers busy:
// the files are still created in table order and hold the last entry's
// bytes of their name.
TEST(EntryPool, ManyFilesWrittenSideBySideAreCreatedInTableOrder) {
  std::vector<entry_layout> entries;
  for (int i = 0; i < 600; ++i) {
    const std::string name = i % 50 == 7 ? "again" : numbered_name("f", i);
    bytes data(static_cast<std::size_t>(1 + (i * 977) % 40000), static_cast<std::uint8_t>(i));
    entries.push_back({name, data, i % 3 == 0 ? packing::zlib : packing::stored});
  }
  expect_same_run_on_one_and_many(build_archive(entries), {});
}

// Stored entries that are not textures go from the archive into their
// files without being read into memory, a piece at a time: each row names
// what a faulty copy gets wrong, and the folder must hold exactly the
// entries' bytes, on one processor and on all.
TEST(EntryPool, StoredEntriesCopiedFromTheArchiveHoldTheirBytes) {
  bytes large((3u << 20) + 7);  // more than one piece of the copy
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
  }
  const bytes container = dxt_container("DXT1", 8, 3);
  bytes cut(5000);
  for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = static_cast<std::uint8_t>(i * 5 + 1);
  const std::vector<entry_layout> entries = {
      {"large.bin", large},          // a piece lost, repeated or cut at its seam
      {"phy.bin", to_bytes("PHY")},  // too short for the tag: read past its end, or dropped
      {"empty.bin", {}},             // no bytes to copy: the file not made
      {"tex.phyre", container},      // a stored texture copied unconverted
      {"z.txt", to_bytes("zz\n"), packing::zlib},  // a compressed entry among the copied
      {"cut.bin", cut},                            // a cut entry filled past what the archive holds
  };
  bytes archive = build_archive(entries);
  archive.resize(archive.size() - 1000);  // the last entry's data lie at the end
  expect_same_run_on_one_and_many(archive, {});
  const observed_run one = run_observed(archive, {}, {0});
  EXPECT_EQ(one.apart.exit_status, 255);
  EXPECT_EQ(one.apart.err, "cut.bin: the archive ends inside this entry\n");
  const std::map<std::string, bytes> expected = {
      {"large.bin", large},        {"phy.bin", to_bytes("PHY")},
      {"empty.bin", {}},           {"tex.phyre", container},
      {"z.txt", to_bytes("zz\n")}, {"cut.bin", bytes(cut.begin(), cut.end() - 1000)}};
  for (const auto& [name, contents] : expected) {
    ASSERT_EQ(one.apart.files.count(name), 1u) << name;
    EXPECT_TRUE(one.apart.files.at(name) == contents) << name;
  }
  EXPECT_EQ(one.apart.files.count("tex.dds"), 1u) << "the stored texture is not converted";
}

TEST(EntryPool, EveryHostileArchiveIsTheSameOnOneAndManyProcessors) {
  for (const hostile_archive& row : hostile_archives()) {
    SCOPED_TRACE(row.id);
    expect_same_run_on_one_and_many(row.archive, row.folders);
  }
}

// Under a cap on the address space the run on all processors survives
// wherever the one-processor run does: the smallest cap that run fits in is
// found, and the other must fit in it too, with the same result.
TEST(EntryPool, ACappedAddressSpaceThatOneProcessorFitsInIsEnough) {
  if (address_sanitizer || thread_sanitizer) {
    GTEST_SKIP() << "a sanitizer's runtime does not fit in a lowered address space";
  }
  if (!program_launcher().empty()) {
    GTEST_SKIP() << "the address space cannot be lowered for a program started by a launcher";
  }
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
  std::vector<entry_layout> entries;
  for (int i = 0; i < 12; ++i) {
    std::string text;
    for (int line = 0; line < 20000; ++line) {
      text += numbered_name("entry ", i) + " line " + std::to_string(line) + "\n";
    }
    entries.push_back({numbered_name("e", i) + ".txt", to_bytes(text), packing::zlib});
  }
  const bytes archive = build_archive(entries);
  auto run_capped = [&](std::uint64_t cap, const std::vector<int>& processors) {
    temp_folder work;
    fs::create_directory(work.path() / "out");
    write_file(work.path() / "archive.dat", archive);
    return run_program({program_under_test(), (work.path() / "archive.dat").string()},
                       work.path() / "out", run_options{cap, 0, processors, false});
  };
  // Halving the range between a cap that fails and one that fits, to a MiB.
  std::uint64_t fails = 1u << 20, fits = 512u << 20;
  ASSERT_EQ(run_capped(fits, {0}).exit_status, 0);
  while (fits - fails > (1u << 20)) {
    const std::uint64_t middle = fails + (fits - fails) / 2;
    (run_capped(middle, {0}).exit_status == 0 ? fits : fails) = middle;
  }
  const run_result one = run_capped(fits, {0});
  const run_result many = run_capped(fits, all_processors());
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_EQ(many.exit_status, 0) << many.err;
  EXPECT_EQ(many.err, one.err);
  EXPECT_TRUE(many.files == one.files) << "the files differ";
}

}  // namespace
