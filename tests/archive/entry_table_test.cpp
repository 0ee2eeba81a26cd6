#include "archive/entry_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "archive_builder.h"
#include "files/file_io.h"
#include "opened_archive.h"
#include "program_runner.h"

namespace {

// Record i of these archives has data_offset i and name_offset i + 7, so a
// record read from the wrong place, or a slice read at the wrong offset,
// shows in its fields.
bytes numbered_table(std::uint32_t count, std::uint32_t records_written) {
  std::vector<entry_record> records;
  for (std::uint32_t i = 0; i < records_written; ++i) records.push_back({i, 0, 0, 0, i + 7});
  return encode_archive(count, records, {});
}

struct open_archive {
  temp_folder folder;
  archive_file archive;
  explicit open_archive(const bytes& contents) {
    std::filesystem::path path = folder.path() / "table.dat";
    write_file(path, contents);
    archive = open_written_archive(path, nullptr);
  }
  ~open_archive() { close_file(archive.fd); }
};

TEST(EntryTable, RecordsComeFromTheirSlicesInAnyOrder) {
  const std::uint32_t count = table_slice_records * 2 + 5;  // three slices, the last short
  open_archive file(numbered_table(count, count));
  entry_table table = open_entry_table(file.archive, count);
  ASSERT_EQ(table.records, count);
  // Across slice boundaries, backwards and forwards again.
  for (std::uint32_t index :
       {0u, table_slice_records - 1, table_slice_records, count - 1, 1u, 2 * table_slice_records}) {
    SCOPED_TRACE(index);
    archive_entry entry;
    ASSERT_EQ(read_table_entry(table, index, &entry), table_read::found);
    EXPECT_EQ(entry.data_offset, index);
    EXPECT_EQ(entry.name_offset, index + 7u);
  }
  // The slice in memory is at most one slice, whatever the count.
  EXPECT_LE(table.slice.size(), std::size_t{table_slice_records} * archive_entry_size);
  archive_entry entry;
  EXPECT_EQ(read_table_entry(table, count, &entry), table_read::past_end);
}

TEST(EntryTable, CountsOnlyRecordsTheFileHoldsWhole) {
  // A claimed count far beyond the file, and half a record at the end.
  bytes contents = numbered_table(0xFFFFFFFFu, 3);
  contents.resize(contents.size() + 16);
  open_archive file(contents);
  EXPECT_EQ(open_entry_table(file.archive, 0xFFFFFFFFu).records, 3u);
  EXPECT_EQ(open_entry_table(file.archive, 2).records, 2u);
}

TEST(EntryTable, ASliceCutShortEndsTheTableAtItsLastWholeRecord) {
  const std::uint32_t count = table_slice_records + 10;
  open_archive file(numbered_table(count, count));
  entry_table table = open_entry_table(file.archive, count);
  archive_entry entry;
  ASSERT_EQ(read_table_entry(table, 0, &entry), table_read::found);
  // The file shrinks after the size was taken: the second slice holds 4
  // whole records and half of the fifth.
  std::filesystem::resize_file(
      file.folder.path() / "table.dat",
      archive_header_size + std::uint64_t{table_slice_records + 4} * archive_entry_size + 16);
  ASSERT_EQ(read_table_entry(table, table_slice_records + 3, &entry), table_read::found);
  EXPECT_EQ(entry.data_offset, table_slice_records + 3u);
  EXPECT_EQ(table.records, table_slice_records + 4u);
  EXPECT_EQ(read_table_entry(table, table_slice_records + 4, &entry), table_read::past_end);
}

TEST(EntryTable, AReadErrorInALaterSliceIsReportedThere) {
  const std::uint32_t count = table_slice_records + 10;
  open_archive file(numbered_table(count, count));
  entry_table table = open_entry_table(file.archive, count);
  archive_entry entry;
  ASSERT_EQ(read_table_entry(table, 0, &entry), table_read::found);
  // The descriptor now names a folder, whose reads fail.
  int folder = ::open(file.folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_GE(::dup2(folder, file.archive.fd), 0);
  ::close(folder);
  // The slice in memory still serves; the next one fails, with the reason.
  ASSERT_EQ(read_table_entry(table, table_slice_records - 1, &entry), table_read::found);
  EXPECT_EQ(entry.data_offset, table_slice_records - 1u);
  errno = 0;
  EXPECT_EQ(read_table_entry(table, table_slice_records, &entry), table_read::failed);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
