#include "extract/entry_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <variant>

#include "archive_builder.h"
#include "extract/prepare_entry.h"
#include "files/file_io.h"
#include "opened_archive.h"
#include "program_runner.h"
#include "written_bytes.h"

namespace {

// A read error met while preparing ahead is simply that entry's result: the
// same read, made by the loop alone, would meet the same error. The pool's
// result must be exactly the one-thread preparation's, and it is the
// first entry's, handed over in table order, with nothing printed or
// written by the pool itself.
TEST(EntryPool, AReadErrorMetAheadIsTheEntrysResult) {
  temp_folder folder;
  const std::filesystem::path path = folder.path() / "archive.dat";
  write_file(path, build_archive({{"a.txt", to_bytes("a\n")}, {"b.txt", to_bytes("b\n")}}));
  archive_file archive = open_written_archive(path);
  entry_table table = open_entry_table(archive, 2);
  archive_entry entry;
  ASSERT_EQ(read_table_entry(table, 0, &entry), table_read::found);  // the table is in memory
  // From here on every read of the archive fails.
  int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_GE(::dup2(other, archive.fd), 0);
  ::close(other);

  const entry_result alone = prepare_entry(archive, 0, entry);
  ASSERT_EQ(alone.effects.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<run_end_line>(alone.effects[0]));
  EXPECT_EQ(std::get<run_end_line>(alone.effects[0]).text,
            "Could not read archive.dat (Is a directory)\n");

  testing::internal::CaptureStderr();
  handed_entry handed = table_ended{};
  {
    entry_pool_ptr pool = start_entry_pool(archive, table, 2);
    ASSERT_NE(pool, nullptr);
    handed = take_entry(*pool, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close_file(archive.fd);

  ASSERT_TRUE(std::holds_alternative<prepared_entry>(handed));
  const entry_result& result = std::get<prepared_entry>(handed).result;
  ASSERT_EQ(result.effects.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<run_end_line>(result.effects[0]));
  EXPECT_EQ(std::get<run_end_line>(result.effects[0]).text,
            std::get<run_end_line>(alone.effects[0]).text);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.txt"));
}

// entry_at is the one reading of the table for the workers, take_entry and
// the loop without a pool: what the loop makes of each answer is what a
// user sees, so each is checked by that.
TEST(EntryPool, EntryAtGivesTheEntryTheEndOrTheReadError) {
  enum class answer { entry_b, ended, unread };
  struct row {
    std::uint32_t index;
    bool reads_fail;
    answer expected;
  };
  const row rows[] = {
      {1, false, answer::entry_b},  // another entry's record: the wrong file, or none
      {2, false, answer::ended},    // the end taken for an unread slice: a false "Could not read"
      {0, true, answer::unread},    // an unread slice taken for the end: entries lost silently
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    temp_folder folder;
    const std::filesystem::path path = folder.path() / "archive.dat";
    write_file(path, build_archive({{"a.txt", to_bytes("a\n")}, {"b.txt", to_bytes("b\n")}}));
    archive_file archive = open_written_archive(path);
    entry_table table = open_entry_table(archive, 2);
    if (r.reads_fail) {
      int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(other, 0);
      ASSERT_GE(::dup2(other, archive.fd), 0);
      ::close(other);
    }
    errno = 0;
    const handed_entry handed = entry_at(table, r.index);
    const int error = errno;
    switch (r.expected) {
      case answer::entry_b: {
        // Prepared, the record gives the second entry's file and bytes.
        ASSERT_TRUE(std::holds_alternative<entry_to_prepare>(handed));
        const entry_result result =
            prepare_entry(archive, r.index, std::get<entry_to_prepare>(handed).record);
        ASSERT_EQ(result.effects.size(), 1u);
        const auto* file = std::get_if<file_to_write>(&result.effects[0]);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, "b.txt");
        EXPECT_EQ(written_bytes(*file), to_bytes("b\n"));
        break;
      }
      case answer::ended:
        EXPECT_TRUE(std::holds_alternative<table_ended>(handed));
        break;
      case answer::unread:
        EXPECT_TRUE(std::holds_alternative<table_unread>(handed));
        EXPECT_EQ(error, EISDIR);  // the reason the loop reports
        break;
    }
    close_file(archive.fd);
  }
}

}  // namespace
