// Files written side by side: on all processors the loop opens every file
// in table order and other threads write it, yet a run that meets a limit
// must leave what the one-processor run leaves: the same line (the first
// failing file's, in table order), nothing of any later entry (no file, no
// line), a file that stood before the run untouched unless every earlier
// write succeeded, and the same status; a limit the one-processor run never
// meets (open files), or a warning it gives and goes on from (the archive
// cut while an entry is copied), the same. Each case is run on one
// processor, on all, and on two with the thread count of all, and the runs
// are held to each other and to the line expected.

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
#include "processor_sets.h"
#include "program_runner.h"
#include "sanitizer_build.h"
#include "stepped_bytes.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

// Where a run goes: its processors, and those it is moved onto once it has
// counted them (none: it stays).
struct processor_plan {
  const char* name;
  std::vector<int> processors;
  std::vector<int> once_started;
};

bytes pattern(std::size_t size, std::uint32_t seed) {
  return stepped_bytes(size, 31, 509, seed * 7);
}

// prefix and i in four digits: prefix0000, prefix0001, ...
std::string numbered_name(const std::string& prefix, int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", i);
  return prefix + number;
}

// A name of 200 bytes: on ext4 each takes a fifth of a 1 KiB folder block,
// which the folder keeps once its file is removed again.
std::string long_name(const char* prefix, int i) {
  return numbered_name(prefix + std::string(195, 'n'), i);
}

// Entries named prefix0000, prefix0001, ... of the given size each.
void add_entries(std::vector<entry_layout>& entries, const std::string& prefix, int count,
                 std::size_t size, packing pack = packing::stored) {
  for (int i = 0; i < count; ++i) {
    entries.push_back({numbered_name(prefix, i),
                       pattern(size, static_cast<std::uint32_t>(entries.size())), pack});
  }
}

enum class fault {
  file_size_limit,
  full_disk,
  open_files_limit,  // limit: the descriptors the run may hold open
  archive_cut,       // limit: the archive's length once standard output is full
};

struct fault_case {
  const char* what = "";  // the fault the row would let through
  fault kind = fault::file_size_limit;
  std::size_t limit = 0;  // the file-size limit in bytes, or the disk's free pages
  disk_kind disk = disk_kind::tmpfs;
  std::vector<entry_layout> entries;
  bytes archive;  // laid out by hand, in place of the entries, when not empty
  std::map<std::string, bytes> planted;   // files standing in the folder before the run
  std::string line;                       // the one line of the run, if any; on ext4 the
                                          // failing file depends on its bookkeeping, so that
                                          // one processor's "Could not write" line is the one
  std::map<std::string, bytes> expected;  // files the folder holds afterwards, with their bytes
  int status = 255;
  std::string out;  // standard output
};

struct fault_run {
  run_result apart;
  run_result merged;  // both streams as one, in the order written
};

// The archive run twice in a fresh folder as the plan says: the streams
// apart, then as one stream. Null when the disk cannot be made.
std::unique_ptr<fault_run> run_case(const fault_case& c, const processor_plan& plan,
                                    std::string* why_not) {
  auto result = std::make_unique<fault_run>();
  temp_folder work;
  const fs::path archive = work.path() / "archive.dat";
  const bytes archive_bytes = c.archive.empty() ? build_archive(c.entries) : c.archive;
  for (bool merge : {false, true}) {
    write_file(archive, archive_bytes);  // whole again for each run
    std::unique_ptr<full_disk> disk;
    temp_folder plain;
    fs::path out = plain.path();
    if (c.kind == fault::full_disk) {
      // The planted files come first, so that the room left is the same.
      disk = std::make_unique<full_disk>(c.limit, c.disk);
      if (!disk->ready()) {
        *why_not = disk->why_not();
        return nullptr;
      }
      out = disk->folder();
    }
    for (const auto& [name, contents] : c.planted) write_file(out / name, contents);
    run_options options;
    options.processors = plan.processors;
    options.processors_once_started = plan.once_started;
    options.merge_output = merge;
    if (c.kind == fault::file_size_limit) options.file_size_limit = c.limit;
    if (c.kind == fault::open_files_limit) options.open_files_limit = c.limit;
    if (c.kind == fault::archive_cut) {
      options.when_output_blocks = [&] { fs::resize_file(archive, c.limit); };
    }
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
    fault_case c =
        make_case("a file-size limit in the middle, many new files after it",
                  fault::file_size_limit, 128 * 1024, "Could not write big (File too large)\n");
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
    fault_case c =
        make_case("a file that existed before, after the failing entry", fault::file_size_limit,
                  128 * 1024, "Could not write big (File too large)\n");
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
    fault_case c = make_case("later entries' lines after a failing write", fault::file_size_limit,
                             64 * 1024, "Could not write big (File too large)\n");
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
    fault_case c =
        make_case("a full small tmpfs with many new files after the failing entry",
                  fault::full_disk, 0, "Could not write full (No space left on device)\n");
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
    fault_case c = make_case("a full small tmpfs under compressed entries", fault::full_disk, 0,
                             "Could not write full (No space left on device)\n");
    add_entries(c.entries, "before", 24, 20 * page, packing::zlib);
    c.entries.push_back({"full", pattern(40 * page, 7), packing::zlib});
    add_entries(c.entries, "after", 200, 17 * page, packing::zlib);
    c.limit = 24 * 20 + 5;
    cases.push_back(std::move(c));
  }
  {
    // A file-size limit inside a stored entry copied from the archive in
    // pieces, past its first piece: the copy does not stop where the limit
    // is met, or later files show.
    fault_case c = make_case("a file-size limit in the middle of a copy of many pieces",
                             fault::file_size_limit, (3u << 20) / 2,
                             "Could not write huge (File too large)\n");
    add_entries(c.entries, "before", 10, 70000);
    c.entries.push_back({"huge", pattern((3u << 20) + 5, 8)});
    add_entries(c.entries, "after", 40, 70000);
    cases.push_back(std::move(c));
  }
  {
    // A full disk inside such a copy, with later copies beside it taking
    // the room: the copy is not resumed where it stopped once they are
    // gone, or resumed at the wrong byte.
    fault_case c =
        make_case("a full small tmpfs in the middle of a copy of many pieces", fault::full_disk, 0,
                  "Could not write huge (No space left on device)\n");
    add_entries(c.entries, "before", 8, 64 * page);
    c.entries.push_back({"huge", pattern((3u << 20) + 5, 9)});
    add_entries(c.entries, "after", 60, 64 * page);
    c.limit = 8 * 64 + (3u << 20) / 2 / page;  // before* fit, huge gets half of its bytes
    cases.push_back(std::move(c));
  }
  {
    // A nearly full ext4 disk under many small files with large ones among
    // them, which the loop writes itself beside the large ones the threads
    // write: written side by side, a large file may find its room taken by
    // later ones, and the names of files opened ahead of it grow the folder
    // by blocks it keeps once they are removed, so that another file fails,
    // or the failing file holds other bytes, than on one processor.
    fault_case c = make_case("a full ext4 disk with its journal under small files and large",
                             fault::full_disk, 0, "");
    c.disk = disk_kind::ext4;
    for (int i = 0; i < 100; ++i) {
      const std::size_t size = i % 5 == 2 ? 200000 + 1000 * i : 6000 + 100 * (i % 7);
      c.entries.push_back({long_name("f", i), pattern(size, static_cast<std::uint32_t>(i))});
    }
    c.limit = 700;  // about half the entries fit
    cases.push_back(std::move(c));
  }
  {
    // The same compressed, on ext4 without a journal, filled elsewhere:
    // writing overlaps inflating, and freed blocks come back at once.
    fault_case c =
        make_case("a full ext4 disk without a journal under compressed small files and large",
                  fault::full_disk, 0, "");
    c.disk = disk_kind::ext4_without_journal;
    for (int i = 0; i < 100; ++i) {
      const std::size_t size = i % 5 == 2 ? 200000 + 1000 * i : 6000 + 100 * (i % 7);
      c.entries.push_back(
          {long_name("z", i), pattern(size, static_cast<std::uint32_t>(i)), packing::zlib});
    }
    c.limit = 500;
    cases.push_back(std::move(c));
  }
  {
    // Stored copies of 70 kB with names of 250 bytes on ext4 without a
    // journal: the names of the files opened ahead of the failing one grew
    // the folder by blocks it keeps once they are removed, so that on all
    // processors the run stopped one file earlier than on one, at about a
    // third of the points the disk can be filled to (at this one on the
    // machine the row was made on; elsewhere its bookkeeping may put the
    // point a little off).
    fault_case c =
        make_case("a full ext4 disk without a journal under stored copies with long names",
                  fault::full_disk, 0, "");
    c.disk = disk_kind::ext4_without_journal;
    add_entries(c.entries, "s" + std::string(245, 'n'), 150, 70000);
    c.limit = 1759;
    cases.push_back(std::move(c));
  }
  {
    // A copy of many pieces meeting the end of the room on ext4 with its
    // journal, with copies after it written beside it.
    fault_case c =
        make_case("a full ext4 disk with its journal in the middle of a copy of many pieces",
                  fault::full_disk, 0, "");
    c.disk = disk_kind::ext4;
    add_entries(c.entries, "b", 8, 64 * page);
    c.entries.push_back({"huge", pattern((3u << 20) + 5, 14)});
    add_entries(c.entries, "c" + std::string(195, 'n'), 16, 64 * page);
    c.limit = 8 * 64 + (3u << 20) / 2 / page;
    cases.push_back(std::move(c));
  }
  {
    // A low open-files limit under many stored copies of 64 KiB and more:
    // each file in flight holds a descriptor, and a run that hands over
    // more than the limit leaves room for stops with "Could not open"
    // where one processor writes every file. At 7 descriptors the process
    // keeps one file in flight beside its standard streams, the archive,
    // the file it opens and one spare.
    fault_case c =
        make_case("an open-files limit of 7 under stored copies", fault::open_files_limit, 7, "");
    add_entries(c.entries, "f", 80, 70000);
    c.status = 0;
    cases.push_back(std::move(c));
  }
  {
    // The same under compressed entries and textures, so that the opens
    // overlap inflating, at a limit that leaves a few files in flight.
    fault_case c = make_case("an open-files limit of 12 under compressed entries and textures",
                             fault::open_files_limit, 12, "");
    add_entries(c.entries, "z", 60, 90000, packing::zlib);
    for (std::uint32_t i = 0; i < 8; ++i) {
      c.entries.push_back(
          {"t" + std::to_string(i) + ".phyre", dxt_container("DXT1", 256, i), packing::zlib});
    }
    c.status = 0;
    cases.push_back(std::move(c));
  }
  {
    // The archive cut while a stored entry of many pieces is copied from
    // it, after the run began: the copy meets the archive's new end. As a
    // whole read meets it, that is the entry's warning, the file holding
    // what the archive still has, and the run goes on to next.txt, whose
    // bytes lie before the cut; neither "Could not read ARCHIVE
    // (Input/output error)" nor a file filled past the cut. The archive
    // is cut while the run prints a texture's many unswizzle lines into a
    // pipe that is full, before it reaches big.bin.
    fault_case c = make_case("the archive cut while a stored entry is copied", fault::archive_cut,
                             0, "big.bin: the archive ends inside this entry\n");
    const bytes texture = argb8_container(1, 4000, true, 11);  // 4 lines a row
    const bytes next = to_bytes("after the cut, the run goes on\n");
    const bytes big = pattern((3u << 20) + 5, 12);
    bytes tail;
    std::vector<entry_record> records(3);
    const std::uint64_t base = tail_offset(3);
    auto place = [&](entry_record& record, const std::string& name, const bytes& data) {
      record.name_offset = base + tail.size();
      append(tail, name_record(name));
      record.data_offset = base + tail.size();
      record.stored_length = static_cast<std::uint32_t>(data.size());
      append(tail, data);
    };
    place(records[0], "tex.phyre", texture);
    place(records[2], "next.txt", next);  // its bytes before big.bin's, which end the archive
    place(records[1], "big.bin", big);
    c.archive = encode_archive(3, records, tail);
    const std::size_t kept = (3u << 20) / 2 + 3;  // inside the copy's second piece
    c.limit = records[1].data_offset + kept;
    c.status = 255;
    for (int i = 0; i < 4 * 4000; ++i) c.out += "unswizzle_ps3_int: uh oh\n";
    c.expected = {{"tex.phyre", texture},
                  {"big.bin", bytes(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(kept))},
                  {"next.txt", next}};
    cases.push_back(std::move(c));
  }
  return cases;
}

// Which rows a test takes: the limits met on a tmpfs or by the process,
// those met on ext4, and those the one-processor run never meets.
enum class row_group { write_limits, ext4_disks, open_files_and_cuts };

row_group group_of(const fault_case& c) {
  if (c.kind == fault::open_files_limit || c.kind == fault::archive_cut) {
    return row_group::open_files_and_cuts;
  }
  if (c.kind == fault::full_disk && c.disk != disk_kind::tmpfs) return row_group::ext4_disks;
  return row_group::write_limits;
}

// Every row of the group run on one processor and as each plan says,
// held to each other and to what the row expects.
// The file a "Could not write NAME (reason)" line names.
std::string failing_file(const std::string& line) {
  const std::string head = "Could not write ";
  const std::size_t reason = line.rfind(" (");
  if (line.rfind(head, 0) != 0 || reason == std::string::npos) return {};
  return line.substr(head.size(), reason - head.size());
}

// The same files with the same bytes, but for `cut` (if named), which need
// only be in both, the shorter holding the start of the longer.
bool same_folder(const std::map<std::string, bytes>& a, const std::map<std::string, bytes>& b,
                 const std::string& cut) {
  if (a.size() != b.size()) return false;
  for (const auto& [name, contents] : a) {
    auto it = b.find(name);
    if (it == b.end()) return false;
    if (name != cut) {
      if (it->second != contents) return false;
      continue;
    }
    const bytes& shorter = contents.size() <= it->second.size() ? contents : it->second;
    const bytes& longer = contents.size() <= it->second.size() ? it->second : contents;
    if (!std::equal(shorter.begin(), shorter.end(), longer.begin())) return false;
  }
  return true;
}

void expect_the_one_processor_result(row_group group) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
  // Several runs on all processors, as the writers' timing differs each
  // time, and one with as many threads on two, where they take turns. An
  // ext4 disk costs a file system made and filled for each run, and its
  // outcome hangs on its bookkeeping more than on timing: one run of each.
  std::vector<processor_plan> plans = {
      {"all processors", all_processors(), {}},
      {"two processors with the threads of all", all_processors(), {0, 1}},
  };
  if (group != row_group::ext4_disks) {
    plans.insert(plans.begin() + 1, {{"all processors again", all_processors(), {}},
                                     {"all processors a third time", all_processors(), {}}});
  }
  std::string skipped;
  int ran = 0;
  for (const fault_case& c : fault_cases()) {
    if (group_of(c) != group) continue;
    SCOPED_TRACE(c.what);
    if ((c.kind == fault::file_size_limit || c.kind == fault::open_files_limit) &&
        testing_windows_program()) {
      continue;  // POSIX process limits (Wine itself is held to them)
    }
    if (c.kind == fault::open_files_limit && address_sanitizer) {
      // UBSan's type checks open a pipe on every thread that meets a new
      // type, and report a type error when the limit leaves them none.
      skipped += std::string(c.what) + ": the sanitizers' runtime opens descriptors of its own\n";
      continue;
    }
    std::string why_not;
    const std::unique_ptr<fault_run> one = run_case(c, {"one processor", {0}, {}}, &why_not);
    if (one == nullptr) {
      skipped += std::string(c.what) + ": " + why_not + "\n";
      continue;
    }
    ++ran;
    const bool on_ext4 = c.kind == fault::full_disk && c.disk != disk_kind::tmpfs;
    const std::string line = on_ext4 ? one->apart.err : c.line;
    if (on_ext4) {
      EXPECT_EQ(line.rfind("Could not write ", 0), 0u) << line;
      EXPECT_NE(line.find(" (No space left on device)\n"), std::string::npos) << line;
    }
    for (const processor_plan& plan : plans) {
      SCOPED_TRACE(plan.name);
      const std::unique_ptr<fault_run> many = run_case(c, plan, &why_not);
      ASSERT_NE(many, nullptr) << why_not;
      for (const fault_run* run : {one.get(), many.get()}) {
        EXPECT_EQ(run->apart.signal, 0);
        EXPECT_EQ(run->apart.exit_status, c.status);
        EXPECT_EQ(run->apart.err, line);
        EXPECT_TRUE(run->apart.out == c.out) << run->apart.out.substr(0, 200);
        EXPECT_EQ(run->merged.exit_status, c.status);
        // Standard output is buffered, so only a row without it has the
        // one stream known by heart; the runs are held to each other below.
        if (c.out.empty()) {
          EXPECT_EQ(run->merged.out, line);
        }
        for (const auto& [name, contents] : c.expected) {
          ASSERT_EQ(run->apart.files.count(name), 1u) << name;
          EXPECT_TRUE(run->apart.files.at(name) == contents) << name;
        }
        // Nothing of the entries after the failing one.
        for (const auto& [name, contents] : run->apart.files) {
          EXPECT_NE(name.rfind("after", 0), 0u) << name;
          EXPECT_NE(name.rfind("late", 0), 0u) << name;
        }
      }
      EXPECT_TRUE(one->merged.out == many->merged.out) << "the one streams differ";
      // On ext4 even one processor does not cut the failing file at the
      // same length every time (where its last blocks land differs from
      // run to run): of that file, only that it is there and holds the
      // start of the same bytes is the same every time.
      const std::string failing = on_ext4 ? failing_file(line) : std::string();
      EXPECT_TRUE(same_folder(one->apart.files, many->apart.files, failing))
          << "the folders differ";
      EXPECT_TRUE(same_folder(one->merged.files, many->merged.files, failing))
          << "the folders differ";
      if (!same_folder(one->apart.files, many->apart.files, failing)) {
        for (const auto& [name, contents] : one->apart.files) {
          if (name == failing) continue;
          auto it = many->apart.files.find(name);
          if (it == many->apart.files.end()) {
            ADD_FAILURE() << "missing on " << plan.name << ": " << name;
          } else if (it->second != contents) {
            ADD_FAILURE() << "differs: " << name << " " << contents.size() << " against "
                          << it->second.size();
          }
        }
        for (const auto& [name, contents] : many->apart.files) {
          if (one->apart.files.count(name) == 0) {
            ADD_FAILURE() << "extra on " << plan.name << ": " << name;
          }
        }
      }
    }
  }
  if (ran == 0 && !skipped.empty()) GTEST_SKIP() << skipped;
  if (!skipped.empty()) std::fprintf(stderr, "Rows left out:\n%s", skipped.c_str());
}

TEST(FilesSideBySide, AWriteThatFailsLeavesWhatTheOneProcessorRunLeaves) {
  expect_the_one_processor_result(row_group::write_limits);
}

TEST(FilesSideBySide, ANearlyFullExt4DiskLeavesWhatTheOneProcessorRunLeaves) {
  if (testing_windows_program()) {
    // Each run starts Wine again on a disk made and filled for it: minutes
    // of the suite, for a program that never asks a disk its room.
    GTEST_SKIP() << "the Windows program does not measure a disk's room (room_left)";
  }
  expect_the_one_processor_result(row_group::ext4_disks);
}

TEST(FilesSideBySide, OpenFileLimitsAndACutArchiveLeaveWhatTheOneProcessorRunLeaves) {
  expect_the_one_processor_result(row_group::open_files_and_cuts);
}

}  // namespace
