// Hostile and damaged archives through the program: every row of the
// bad-input suite (tests/support/hostile_archives.cpp) gets exactly its
// outcome, and no row may touch anything beside the output folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "hostile_archives.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const bytes outside_contents = to_bytes("must stay as it is\n");

// Everything in a folder, by relative path; folders map to "<folder>".
std::map<std::string, bytes> snapshot(const fs::path& root) {
  std::map<std::string, bytes> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    found[name] = entry.is_directory() ? to_bytes("<folder>") : read_file(entry.path());
  }
  return found;
}

// Runs the program on the archive in a fresh output folder that has, beside
// it, a sentinel folder and a file named `outside`; the program must leave
// both, and the archive, exactly as they were.
run_result run_beside_sentinels(const bytes& archive, const std::vector<std::string>& folders) {
  temp_folder work;
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  fs::create_directory(work.path() / "sentinel");
  write_file(work.path() / "sentinel" / "outside", outside_contents);
  write_file(work.path() / "outside", outside_contents);
  write_file(work.path() / "archive.dat", archive);
  for (const std::string& folder : folders) fs::create_directories(out / folder);
  auto beside_output = [&] {
    std::map<std::string, bytes> found = snapshot(work.path());
    std::erase_if(found, [](const auto& item) { return item.first.starts_with("out/"); });
    return found;
  };
  const std::map<std::string, bytes> before = beside_output();

  run_result r = run_program({program_under_test(), (work.path() / "archive.dat").string()}, out);

  EXPECT_EQ(beside_output(), before) << "something beside the output folder changed";
  // The archive's path is long and random; the rows name it ARCHIVE.
  std::string archive_path = (work.path() / "archive.dat").string();
  for (std::size_t at; (at = r.err.find(archive_path)) != std::string::npos;) {
    r.err.replace(at, archive_path.size(), "ARCHIVE");
  }
  return r;
}

TEST(HostileArchive, EveryRowGetsItsOutcome) {
  std::vector<hostile_archive> rows = hostile_archives();
  ASSERT_FALSE(rows.empty());
  for (const hostile_archive& row : rows) {
    SCOPED_TRACE(row.id + ": " + row.fault);
    run_result r = run_beside_sentinels(row.archive, row.folders);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, row.exit_status);
    EXPECT_EQ(r.err,
              testing_windows_program() && !row.windows_err.empty() ? row.windows_err : row.err);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.files, row.files);
  }
}

TEST(HostileArchive, RowsHaveDistinctIds) {
  // The ids name the fuzz seeds; two rows with one id would lose a seed.
  std::set<std::string> ids;
  for (const hostile_archive& row : hostile_archives()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_EQ(row.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << row.id;
  }
}

TEST(HostileArchive, DevNullIsNoArchive) {
  // A device that reads as empty gets the same clear line as an empty file.
  temp_folder folder;
  run_result r = run_program({program_under_test(), "/dev/null"}, folder.path());
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "/dev/null: not an archive: shorter than its 24-byte header\n");
  EXPECT_TRUE(r.files.empty());
}

TEST(HostileArchive, DeviceWithoutASizeBacksNoTable) {
  // /dev/urandom reads as endless random bytes yet has no size, so a random
  // entry count is backed by nothing: no table may be sized by it.
  temp_folder folder;
  run_result r = run_program({program_under_test(), "/dev/urandom"}, folder.path());
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_TRUE(
      std::regex_match(r.err, std::regex("/dev/urandom: the archive ends inside its entry table: "
                                         "0 of [0-9]+ entries are there\n")))
      << r.err;
  EXPECT_TRUE(r.files.empty());
}

}  // namespace
