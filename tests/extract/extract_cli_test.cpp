// The program as a user runs it: archives in, files and lines out.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "program_runner.h"
#include "sanitizer_build.h"
#include "sparse_file.h"
#include "test_noise.h"

namespace {

// Runs the built program on small hand-made archives and compares its exit status, its lines and
// the files left in the run's folder with what the format calls for. Archives come from
// build_archive when an ordinary layout will do, and from encode_archive with hand-filled records
// when offsets, lengths or flags must be odd. Three kinds of trouble are kept apart: an entry that
// is skipped, one that is written with a warning, and a failure that ends the run. They share exit
// status 255, so the error text and the set of files tell them apart.
constexpr std::uint32_t inflate_limit = 20971520;

// Does no bounds check: from + count must not exceed b.size(), so callers work out or assert the
// range first.
bytes slice(const bytes& b, std::size_t from, std::size_t count) {
  return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The program's own path as Wine hands it to a Windows program: a DOS path
// on drive Z:, which maps the Linux root.
std::string wine_path(const std::string& path) {
  // For example, /build/tool becomes Z:\build\tool.
  std::string dos = "Z:" + path;
  for (char& c : dos) c = c == '/' ? '\\' : c;
  return dos;
}

TEST(ExtractCommandLine, WrongArgumentCountPrintsUsage) {
  temp_folder folder;
  std::string program = program_under_test();
  // Windows under Wine: the program sees its path as a DOS path.
  std::string invoked_as = testing_windows_program() ? wine_path(program) : program;
  // One argument is right, so none and two are tried, the counts on either side of it. The first
  // element is the program's own path, which the usage line repeats.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{program}, {program, "a.dat", "b.dat"}}) {
    run_result r = run_program(args, folder.path());
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err,
              "dunmarrow v1.0, coded by tolliver\n\nusage: " + invoked_as + " <input.dat>\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(ExtractCommandLine, MissingArchive) {
  temp_folder folder;
  run_result r = run_program({program_under_test(), "no-such.dat"}, folder.path());
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "Could not open no-such.dat (No such file or directory)\n");
}

TEST(ExtractCommandLine, ArchiveThatIsAFolderCannotBeRead) {
  temp_folder folder;
  std::filesystem::create_directory(folder.path() / "dir.dat");
  run_result r = run_program({program_under_test(), "dir.dat"}, folder.path());
  EXPECT_EQ(r.exit_status, 255);
  // Windows refuses to open a folder as a file at all; Linux opens it and
  // fails at the first read.
  EXPECT_EQ(r.err, testing_windows_program() ? "Could not open dir.dat (Permission denied)\n"
                                             : "Could not read dir.dat (Is a directory)\n");
}

// A FIFO named as the archive: opened waiting for a writer, both programs
// waited for ever. It is opened at once, and its first read says what a
// pipe is. Should a program wait all the same, a writer comes after ten
// seconds to free it, and the row fails.
TEST(ExtractCommandLine, AFifoAsTheArchiveIsRefusedAtOnce) {
  if (testing_windows_program()) GTEST_SKIP() << "Windows has no FIFOs in the folder";
  temp_folder folder;
  const std::string fifo = (folder.path() / "pipe.dat").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& program : {program_under_test(), lister_under_test()}) {
    SCOPED_TRACE(program);
    // Two flags shared with the guard thread: done tells it the program has ended, freed tells the
    // test that a reader was still there when the time ran out.
    std::atomic<bool> done{false};
    std::atomic<bool> freed{false};
    std::thread guard([&] {
      // 200 waits of 50 ms make the ten seconds; checking done between them lets a passing row
      // finish within one wait of the program's end.
      for (int waited = 0; waited < 200 && !done; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (done) return;
      // O_NONBLOCK keeps the guard itself from hanging: with no reader on the FIFO the open fails
      // at once. It succeeds when a reader is there, even one still blocked in its own open, and
      // that releases the reader.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        freed = true;
        close(writer);
      }
    });
    const run_result r = run_program({program, "pipe.dat"}, folder.path());
    // Must come before the join, or the join would sit out the full ten seconds on every row.
    done = true;
    guard.join();
    EXPECT_FALSE(freed) << "the program waited for a writer";
    EXPECT_EQ(r.exit_status, 255);
    // The text of ESPIPE, the error a pipe gives to a read at an offset.
    EXPECT_EQ(r.err, "Could not read pipe.dat (Illegal seek)\n");
  }
}

TEST(Extract, WritesStoredZlibAndGzipEntriesByteExact) {
  bytes text = to_bytes("hello, archive\n");
  bytes noise = noise_bytes(100000, 1);
  // The folder sub is planted beforehand because the program does not create missing folders; see
  // OutputThatCannotBeCreatedEndsTheRun.
  run_result r = extract(build_archive({{"a.txt", text, packing::stored},
                                        {"b.txt", text, packing::zlib, 1},
                                        {"c.bin", noise, packing::gzip, 9},
                                        {"sub/d.bin", noise, packing::zlib}}),
                         {.folders = {"sub"}, .files = {}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  // The count comes before the lookups, since operator[] on the map adds an empty entry for a name
  // that is missing.
  EXPECT_EQ(r.files.size(), 4u);
  EXPECT_EQ(r.files["a.txt"], text);
  EXPECT_EQ(r.files["b.txt"], text);
  EXPECT_EQ(r.files["c.bin"], noise);
  EXPECT_EQ(r.files["sub/d.bin"], noise);
}

// A header with no records is a whole archive. The cut to 23 bytes in
// ArchiveCutShortWritesOnlyWhatIsThere is the other side of this boundary.
TEST(Extract, EmptyArchiveWritesNothing) {
  run_result r = extract(encode_archive(0, {}, {}));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.files.empty());
}

TEST(Extract, UninterpretedBytesChangeNothing) {
  bytes data = to_bytes("same either way");
  bytes tail = name_record("x.txt");
  // Taken while tail holds the name record alone, so it points just past it: 4 length bytes and
  // the 5 of x.txt put the data 9 bytes after tail_offset(1). Computed after the append, it would
  // point past the data.
  std::uint64_t data_at = tail_offset(1) + tail.size();
  append(tail, data);
  entry_record record{data_at, 0, static_cast<std::uint32_t>(data.size()), 0xDEADBEEF,
                      tail_offset(1)};
  // Both the record's fourth value and the 0xA5 passed here differ from the zeros and the default
  // used elsewhere, yet the entry must come out the same.
  run_result r = extract(encode_archive(1, {record}, tail, 0xA5));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files["x.txt"], data);
}

TEST(Extract, CompressedFlagIsAny64Bits) {
  bytes data = to_bytes("inflate me");
  bytes stored = compress_bytes(data, packing::zlib);
  bytes tail = name_record("x.txt");
  std::uint64_t data_at = tail_offset(1) + tail.size();
  append(tail, stored);
  // The flag is 2^32, whose low 32 bits are all zero. A reader that looked at the low half only
  // would take the entry as stored and write the compressed bytes out.
  entry_record record{data_at, 0x100000000ull, static_cast<std::uint32_t>(stored.size()), 0,
                      tail_offset(1)};
  run_result r = extract(encode_archive(1, {record}, tail));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files["x.txt"], data);
}

// Entries are written in table order, so the last of a repeated name wins. Both replaced contents
// are longer than the new ones: "second" has 6 bytes against 17, so a file opened without being
// emptied would keep the old end.
TEST(Extract, ExistingFilesAndRepeatedNamesAreOverwritten) {
  run_result r =
      extract(build_archive({{"same.txt", to_bytes("first, and longer")},
                             {"same.txt", to_bytes("second")},
                             {"old.txt", to_bytes("new")}}),
              {.folders = {}, .files = {{"old.txt", to_bytes("old contents, much longer")}}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files["same.txt"], to_bytes("second"));
  EXPECT_EQ(r.files["old.txt"], to_bytes("new"));
}

TEST(Extract, SharedRecordsAreReadAgain) {
  bytes data = to_bytes("shared bytes");
  bytes tail = name_record("one.txt");
  // Each offset is the tail's size just before its bytes are appended. Counted from
  // tail_offset(3), the names start at 0 and 11, the shared data at 22 and the later bytes at 34.
  std::uint64_t second_name = tail_offset(3) + tail.size();
  append(tail, name_record("two.txt"));
  std::uint64_t data_at = tail_offset(3) + tail.size();
  append(tail, data);
  auto length = static_cast<std::uint32_t>(data.size());
  bytes other = to_bytes("later");
  std::uint64_t other_at = tail_offset(3) + tail.size();
  append(tail, other);
  run_result r = extract(
      encode_archive(3,
                     {{data_at, 0, length, 0, tail_offset(3)},  // two entries share one data run
                      {data_at, 0, length, 0, second_name},
                      {other_at, 0, 5, 0, tail_offset(3)}},  // and two share one name record
                     tail));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Three entries leave two files: the third has the first one's name, so one.txt is written with
  // the shared bytes and then overwritten with "later".
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files["one.txt"], other);
  EXPECT_EQ(r.files["two.txt"], data);
}

TEST(Extract, NulInsideNameEndsThePath) {
  // The length 15 is given because a string built from the literal alone would stop at the NUL; 8
  // bytes before it, the NUL and 6 after it all go into the name record.
  run_result r = extract(build_archive({{std::string("kept.txt\0hidden", 15), to_bytes("x")}}));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files["kept.txt"], to_bytes("x"));
}

TEST(Extract, EmptyStoredEntryGivesEmptyFile) {
  run_result r = extract(build_archive({{"empty.bin", {}}}));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Presence is asserted with count first. The lookup below would itself make an empty entry for a
  // missing file, and the test would pass without one.
  ASSERT_EQ(r.files.count("empty.bin"), 1u);
  EXPECT_TRUE(r.files["empty.bin"].empty());
}

TEST(Extract, OutputThatCannotBeCreatedEndsTheRun) {
  struct case_row {
    std::string name;
    std::string err;
  };
  const case_row cases[] = {
      // a folder that does not exist is not created
      {"missing/x.txt", "Could not open missing/x.txt (No such file or directory)\n"},
      // an empty name cannot be created either
      {"", "Could not open  (No such file or directory)\n"},
  };
  for (const case_row& c : cases) {
    // The bad entry stands between two good ones: before.txt shows that earlier work is kept, and
    // the missing after.txt that the run stopped there instead of skipping on.
    run_result r = extract(build_archive({{"before.txt", to_bytes("kept")},
                                          {c.name, to_bytes("lost")},
                                          {"after.txt", to_bytes("never")}}));
    EXPECT_EQ(r.exit_status, 255) << c.name;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.files.size(), 1u) << c.name;
    EXPECT_EQ(r.files["before.txt"], to_bytes("kept"));
  }
}

// Unlike an output that cannot be opened, a refused name costs only its own entry: ok.txt comes
// after it and must still be written, though the run ends with 255.
TEST(Extract, UnsafeNamesAreSkippedAndTheRunGoesOn) {
  struct case_row {
    std::string name;
    std::string shown;  // as the warning names it
  };
  const case_row cases[] = {
      {"/tmp/dunmarrow-escape", "/tmp/dunmarrow-escape"},  // absolute
      {"\\x", "\\x"},                                      // absolute with a backslash
      {"C:x", "C:x"},                                      // drive letter
      {"../x", "../x"},                                    // parent with a slash
      {"sub/../../x", "sub/../../x"},
      {"..\\x", "..\\x"},                      // parent with a backslash
      {std::string("../x\0.txt", 9), "../x"},  // judged up to the NUL
  };
  for (const case_row& c : cases) {
    run_result r = extract(build_archive({{c.name, to_bytes("evil")}, {"ok.txt", to_bytes("ok")}}),
                           {.folders = {"sub"}, .files = {}});
    EXPECT_EQ(r.exit_status, 255) << c.shown;
    EXPECT_EQ(r.err, "Skipping " + c.shown + ": path leaves the current directory\n");
    EXPECT_EQ(r.files.size(), 1u) << c.shown;
    EXPECT_EQ(r.files["ok.txt"], to_bytes("ok"));
  }
  // The run's file list covers its own folder, so a file written through the absolute name has to
  // be looked for directly.
  EXPECT_FALSE(std::filesystem::exists("/tmp/dunmarrow-escape"));
}

TEST(Extract, NamesThePlatformTreatsDifferently) {
  struct case_row {
    std::string name;
    std::string linux_file;    // the file it makes on Linux ("" for none)
    std::string windows_file;  // the file it makes on Windows ("" for none)
    std::string windows_err;   // the line it causes on Windows
  };
  const std::string skipped = ": path leaves the current directory\n";
  const case_row cases[] = {
      // a backslash separates folders on Windows, on Linux it is a character
      {"sub\\x.txt", "sub\\x.txt", "sub/x.txt", ""},
      // Windows drops a trailing dot or space from a name
      {"trail.", "trail.", "trail", ""},
      {"space ", "space ", "space", ""},
      // names Windows gives to devices: the data would vanish or go to a port
      {"nul", "nul", "", "Skipping nul" + skipped},
      {"Aux.txt", "Aux.txt", "", "Skipping Aux.txt" + skipped},
      {"sub/com1", "sub/com1", "", "Skipping sub/com1" + skipped},
      {"LPT9.log", "LPT9.log", "", "Skipping LPT9.log" + skipped},
      {"con .dat", "con .dat", "", "Skipping con .dat" + skipped},
  };
  for (const case_row& c : cases) {
    run_result r = extract(build_archive({{c.name, to_bytes("data")}, {"ok.txt", to_bytes("ok")}}),
                           {.folders = {"sub"}, .files = {}});
    const std::string& file = testing_windows_program() ? c.windows_file : c.linux_file;
    // The expected line decides the status too: without one the run ends with 0, with one it ends
    // with 255. An empty file name in the row likewise means that ok.txt stands alone.
    std::string err = testing_windows_program() ? c.windows_err : "";
    EXPECT_EQ(r.err, err) << c.name;
    EXPECT_EQ(r.exit_status, err.empty() ? 0 : 255) << c.name;
    EXPECT_EQ(r.files.size(), file.empty() ? 1u : 2u) << c.name;
    if (!file.empty()) {
      EXPECT_EQ(r.files[file], to_bytes("data")) << c.name;
    }
    EXPECT_EQ(r.files["ok.txt"], to_bytes("ok")) << c.name;
  }
}

// These sit just beside the device names of the test above: com1 and LPT9 are refused there, while
// com0 and com10 pass here, and x.con has the device name as its extension only.
TEST(Extract, NamesThatAreNoDeviceAreWritten) {
  // Only the whole stem names a device; these are ordinary files everywhere.
  for (const char* name : {"console.txt", "nul_x", "com0", "com10", "lpt", "x.con", "auxiliary"}) {
    run_result r = extract(build_archive({{name, to_bytes("data")}}));
    EXPECT_EQ(r.exit_status, 0) << name << r.err;
    EXPECT_EQ(r.files[name], to_bytes("data")) << name;
  }
}

TEST(Extract, OverlongNameIsSkipped) {
  // Only 200 of these bytes are used for the kept name, since common Linux file systems take no
  // more than 255 bytes in one file name.
  std::string exact(1024, 'n');
  run_result r = extract(build_archive(
      {{std::string(1025, 'n'), to_bytes("x")}, {exact.substr(0, 200), to_bytes("kept")}}));
  EXPECT_EQ(r.exit_status, 255);
  // The entry is named by its index, counted from 0, as its name is what was refused.
  EXPECT_EQ(r.err, "Skipping entry 0: name of 1025 bytes is longer than 1024\n");
  EXPECT_EQ(r.files.size(), 1u);
}

TEST(Extract, DamagedStreamsAreWrittenWithAWarning) {
  bytes data = noise_bytes(50000, 7);
  bytes zlib_stream = compress_bytes(data, packing::zlib);
  bytes gzip_stream = compress_bytes(data, packing::gzip);
  bytes bad_adler = zlib_stream;
  // A zlib stream ends with its Adler-32, so flipping the last byte spoils the checksum and leaves
  // the compressed data whole.
  bad_adler.back() ^= 0xFF;
  bytes bad_gzip_crc = gzip_stream;
  // A gzip stream ends with a 4-byte CRC and a 4-byte length. The sixth byte from the end is
  // therefore inside the CRC, and the length stays right.
  bad_gzip_crc[gzip_stream.size() - 6] ^= 0xFF;
  bytes trailing = zlib_stream;
  append(trailing, to_bytes("trailing garbage"));

  struct case_row {
    const char* what;
    bytes stored;
    bool warned;
    bool whole;  // all of the data comes out (else a prefix of it, maybe empty)
  };
  const case_row cases[] = {
      {"complete zlib", zlib_stream, false, true},
      {"bytes after the stream are ignored", trailing, false, true},
      {"bad adler32 keeps every byte", bad_adler, true, true},
      {"gzip with a bad crc keeps every byte", bad_gzip_crc, true, true},
      {"truncated stream", slice(zlib_stream, 0, zlib_stream.size() / 2), true, false},
      {"no header at all", to_bytes("plain text, not a stream"), true, false},
      {"empty stored bytes", {}, true, false},
  };
  for (const case_row& c : cases) {
    bytes tail = name_record("x.bin");
    std::uint64_t at = tail_offset(1) + tail.size();
    append(tail, c.stored);
    // The record is made by hand with the flag set to 1, because the damaged bytes must go in as
    // they are; build_archive would compress its input itself.
    entry_record record{at, 1, static_cast<std::uint32_t>(c.stored.size()), 0, tail_offset(1)};
    run_result r = extract(encode_archive(1, {record}, tail));
    EXPECT_EQ(r.exit_status, c.warned ? 255 : 0) << c.what;
    EXPECT_EQ(r.err, c.warned ? "x.bin: compressed data damaged or incomplete\n" : "") << c.what;
    const bytes& out = r.files["x.bin"];
    if (c.whole) {
      EXPECT_EQ(out, data) << c.what;
    } else {
      // Also guards the next line: slice would run past the end of data if the output were longer.
      ASSERT_LT(out.size(), data.size()) << c.what;
      EXPECT_EQ(out, slice(data, 0, out.size())) << c.what;
    }
  }
}

// Exactly 20 x 1024 x 1024 bytes pass without a warning, and one more is cut. The extra byte is a
// 'y' among 'z's, so over.bin can equal exact.bin only if that last byte is the one dropped.
TEST(Extract, InflatingStopsAt20MiB) {
  bytes exact(inflate_limit, 'z');
  bytes over(inflate_limit + 1, 'z');
  over.back() = 'y';
  run_result r = extract(
      build_archive({{"exact.bin", exact, packing::zlib}, {"over.bin", over, packing::gzip}}));
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err, "over.bin: inflated data cut at 20971520 bytes\n");
  EXPECT_EQ(r.files["exact.bin"], exact);
  EXPECT_EQ(r.files["over.bin"], exact);
}

TEST(Extract, ArchiveCutShortWritesOnlyWhatIsThere) {
  bytes data = noise_bytes(1000, 3);
  bytes full = build_archive({{"first.bin", data}, {"second.bin", data}});
  // Steps back over the second entry: its 4-byte name length, the 10 bytes of second.bin and its
  // 1000 data bytes. This relies on build_archive putting each entry's name and data together, in
  // table order.
  std::size_t end_of_first = full.size() - 4 - 10 - data.size();

  struct case_row {
    const char* what;
    bytes archive;
    std::string err;
    std::map<std::string, bytes> files;
  };
  // Leaves 600 of the second entry's 1000 data bytes.
  bytes inside_data = slice(full, 0, full.size() - 400);
  bytes inside_name = slice(full, 0, end_of_first + 4 + 6);  // "second" of "second.bin"
  // Keeps two of the four bytes of the name's length, so there is no name to write under and the
  // entry is skipped.
  bytes before_name = slice(full, 0, end_of_first + 2);
  // Keeps the header, one whole 32-byte record and 20 bytes of the next. The first entry is still
  // tried, but its name would start at byte 88 and the archive ends at 76, so it is skipped as
  // well.
  bytes inside_table = slice(full, 0, 24 + 32 + 20);
  const case_row cases[] = {
      {"data cut",
       inside_data,
       "second.bin: the archive ends inside this entry\n",
       {{"first.bin", data}, {"second.bin", slice(data, 0, data.size() - 400)}}},
      {"name cut",
       inside_name,
       "second: the archive ends inside this entry\n",
       {{"first.bin", data}, {"second", {}}}},
      {"name length cut",
       before_name,
       "Skipping entry 1: the archive ends inside its name\n",
       {{"first.bin", data}}},
      {"table cut",
       inside_table,
       "ARCHIVE: the archive ends inside its entry table: 1 of 2 entries are there\n"
       "Skipping entry 0: the archive ends inside its name\n",
       {}},
      {"header cut",
       slice(full, 0, 23),
       "ARCHIVE: not an archive: shorter than its 24-byte header\n",
       {}},
      {"empty file", {}, "ARCHIVE: not an archive: shorter than its 24-byte header\n", {}},
  };
  for (const case_row& c : cases) {
    run_result r = extract(c.archive);
    std::string err = r.err;
    // The line names the archive by a path that changes with each run's folder. Everything from
    // the start of that line through archive.dat, 11 characters, is replaced by ARCHIVE, and the
    // colon after it stays.
    std::size_t archive_name = err.find("archive.dat:");
    if (archive_name != std::string::npos) {
      std::size_t start = err.rfind('\n', archive_name);
      start = start == std::string::npos ? 0 : start + 1;
      err.replace(start, archive_name + 11 - start, "ARCHIVE");
    }
    EXPECT_EQ(r.exit_status, 255) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    // Comparing the whole maps catches extra files as well as missing or wrong ones.
    EXPECT_EQ(r.files, c.files) << c.what;
  }
}

// The claimed 2^32 - 1 entries and the claimed data length of the same size must be held to what
// the file has. After the 24-byte header come one record and 14 more bytes, too few for a second
// record, and 3 of those are the data.
TEST(Extract, HugeClaimsInATinyArchiveDemandNothing) {
  bytes tail = name_record("big.bin");
  append(tail, to_bytes("abc"));
  std::uint64_t data_at = tail_offset(1) + 4 + 7;
  run_result r =
      extract(encode_archive(0xFFFFFFFF, {{data_at, 0, 0xFFFFFFFF, 0, tail_offset(1)}}, tail));
  EXPECT_EQ(r.exit_status, 255);
  // Searched for instead of compared whole, because the line begins with the archive's path.
  EXPECT_NE(r.err.find("1 of 4294967295 entries"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("big.bin: the archive ends inside this entry\n"), std::string::npos);
  EXPECT_EQ(r.files["big.bin"], to_bytes("abc"));
}

// Both sums wrap to small numbers that lie inside this 97-byte archive: 2^64 - 16 + 100 gives 84,
// and 2^64 - 2 + 4 gives 2. A check of the wrapped end against the file size would let both
// entries through.
TEST(Extract, OffsetsNearTheTopOfTheRangeReadNothing) {
  bytes tail = name_record("n.bin");
  entry_record records[] = {
      {0xFFFFFFFFFFFFFFF0ull, 0, 100, 0, tail_offset(2)},  // data offset + length wraps 2^64
      {tail_offset(2), 0, 4, 0, 0xFFFFFFFFFFFFFFFEull},    // name offset + 4 wraps 2^64
  };
  run_result r = extract(encode_archive(2, {records[0], records[1]}, tail));
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.err,
            "n.bin: the archive ends inside this entry\n"
            "Skipping entry 1: the archive ends inside its name\n");
  EXPECT_EQ(r.files.size(), 1u);
  EXPECT_TRUE(r.files["n.bin"].empty());
}

TEST(Extract, OffsetsBeyond4GiBAreHonoured) {
  temp_folder work;
  std::filesystem::create_directory(work.path() / "out");
  // Cut to 32 bits, 5 GiB becomes 1 GiB, which falls in the sparse file's hole, where there are
  // only zeros and no name.
  std::uint64_t far = 5ull << 30;
  bytes data = to_bytes("far away");
  bytes head = encode_archive(1, {{far + 16, 0, 8, 0, far}}, {});
  bytes tail = name_record("far.txt");
  // Pads the 11-byte name record with zeros, so that the data starts at far + 16 as the record
  // says.
  tail.resize(16);
  append(tail, data);
  std::string path = (work.path() / "sparse.dat").string();
  // A fatal failure inside a helper only returns from that helper; this wrapper ends the test too,
  // so the program is not run on a half-made archive.
  ASSERT_NO_FATAL_FAILURE(write_sparse_file(path, head, tail, far, far + tail.size()));
  run_result r = run_program({program_under_test(), path}, work.path() / "out");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files["far.txt"], data);
}

// A table far larger than any block the run may take: a 1 GiB sparse file
// whose header claims 2^32 - 1 records, of which it holds 33,554,431, all
// zero after the first two. Read a slice at a time, the table needs a few
// megabytes, so the run fits in 256 MiB of address space: it writes the two
// real entries and ends where the first zero record leads (its name is the
// header's first four bytes, a length of 0: an empty name, which cannot be
// opened), without the crash report of a failed allocation.
TEST(Extract, HugeTableUnpacksWithinAFewMegabytes) {
  if (address_sanitizer || thread_sanitizer) {
    GTEST_SKIP() << "a sanitizer's runtime does not fit in a lowered address space";
  }
  if (!program_launcher().empty()) {
    GTEST_SKIP() << "the address space cannot be lowered for a program started by a launcher";
  }
  temp_folder work;
  std::filesystem::create_directory(work.path() / "out");
  const std::uint64_t file_size = 1ull << 30;
  // This lies inside the space the claimed table covers, so names and data would be read as
  // records if the loop came that far. It stops at the third record, long before.
  const std::uint64_t far = file_size - 4096;  // names and data at the end
  bytes first = to_bytes("first entry\n");
  bytes second = to_bytes("second entry\n");
  bytes tail = name_record("a.txt");
  // As the tail is placed at far, each offset is far plus the tail's size before the next append.
  const std::uint64_t first_at = far + tail.size();
  append(tail, first);
  const std::uint64_t second_name_at = far + tail.size();
  append(tail, name_record("b.txt"));
  const std::uint64_t second_at = far + tail.size();
  append(tail, second);
  bytes head =
      encode_archive(0xFFFFFFFFu,
                     {{first_at, 0, static_cast<std::uint32_t>(first.size()), 0, far},
                      {second_at, 0, static_cast<std::uint32_t>(second.size()), 0, second_name_at}},
                     {});
  std::string path = (work.path() / "huge.dat").string();
  ASSERT_NO_FATAL_FAILURE(write_sparse_file(path, head, tail, far, file_size));

  // The last argument lowers the address space to 256 MiB, a quarter of what the table takes up in
  // the file, so reading the table whole could not succeed.
  run_result r = run_program({program_under_test(), path}, work.path() / "out", 256ull << 20);
  EXPECT_EQ(r.exit_status, 255) << "signal " << r.signal;
  // The count is (2^30 - 24) / 32 rounded down, 33554431. The table's line comes first, before any
  // entry is written, and the failed open of the empty name comes last.
  EXPECT_EQ(r.err, path +
                       ": the archive ends inside its entry table: 33554431 of 4294967295 "
                       "entries are there\nCould not open  (No such file or directory)\n");
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files["a.txt"], first);
  EXPECT_EQ(r.files["b.txt"], second);
}

}  // namespace
