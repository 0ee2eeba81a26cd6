#include "extract/entry_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "archive_builder.h"
#include "program_runner.h"
#include "run_end_capture.h"
#include "util/file_io.h"

namespace {

// A read error met while preparing ahead is not the committer's to report:
// the pool hands the entry back untouched, nothing of it written or
// printed, for the committer to prepare again alone (and meet the error, if
// it is still there, where the one-processor run meets it).
TEST(EntryPool, AReadErrorMetAheadHandsTheEntryBackUnreported) {
  temp_folder folder;
  const std::filesystem::path path = folder.path() / "archive.dat";
  write_file(path, build_archive({{"a.txt", to_bytes("a\n")}, {"b.txt", to_bytes("b\n")}}));
  archive_file archive{"archive.dat", open_for_reading(path.c_str()), 0};
  archive.size = static_cast<std::uint64_t>(file_size(archive.fd));
  entry_table table = open_entry_table(archive, 2);
  archive_entry entry;
  ASSERT_EQ(read_table_entry(table, 0, &entry), table_read::found);  // the table is in memory
  // From here on every read of the archive fails.
  int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_GE(::dup2(other, archive.fd), 0);
  ::close(other);

  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  run_state run;
  std::uint32_t stopped_at = 0;
  ended_run ended = catch_run_end([&] { stopped_at = commit_with_pool(archive, table, 0, 2, run); });
  std::filesystem::current_path(before);
  close_file(archive.fd);

  EXPECT_EQ(stopped_at, 0u);
  EXPECT_FALSE(run.ended);
  EXPECT_FALSE(ended.ended);
  EXPECT_EQ(ended.err, "");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b.txt"));
}

}  // namespace
