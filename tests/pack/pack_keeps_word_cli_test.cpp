// dunmarrow-pack run as the README gives it, once per fault it must not
// have: nothing it was given dropped without a line, no line that is not
// so, the archive's bytes where they are promised, and the unpack of what
// it wrote against the unpack of the original. Every row runs pinned to one
// processor and on all of them, and gives the same archive both times.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "names/byte_order.h"
#include "packer_runs.h"
#include "phyr_builder.h"
#include "program_runner.h"
#include "sanitizer_build.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

// Runs the packer as a child process over a table of rows and compares what it leaves on disk and
// on its streams with what the row promises. Each pass works in a fresh temporary folder: the
// original is built and unpacked into tree/, setup changes that tree, the folder is listed, and
// the packer runs there. Then come its status, its lines and a second listing, and for a written
// archive its bytes and its unpack. The listings are sorted relative paths, folders included, so
// two of them compare directly. The only state carried between a row's two passes is the first
// archive.
std::vector<std::string> items_in(const fs::path& folder) {
  std::vector<std::string> items;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    items.push_back(fs::relative(item.path(), folder).string());
  }
  std::sort(items.begin(), items.end());
  return items;
}

bytes dxt1_container() {
  phyr_texture texture;
  // 4 x 8 pixels are one block across and two down; at 8 bytes a DXT1 block that makes the 16
  // bytes of data.
  texture.width = 4;
  texture.height = 8;
  texture.data = noise_bytes(16, 21);  // two DXT1 blocks, no symmetry
  return build_phyr(texture);
}

// An original of 8,220 bytes whose entries' data lie at 4 KiB and 8 KiB,
// with zeros between, and 16 bytes of trailer after the last.
bytes aligned_original_with_trailer() {
  // The tail is all that follows the header and the table of two entries, so a position in the
  // archive is tail_offset(2) plus a position in the tail. The sizes add up as 8192 + 12 + 16 =
  // 8220.
  bytes tail = name_record("a.bin");
  // Taken before b.bin's record is appended: the tail's length at this moment is where that record
  // will start.
  const std::uint64_t b_name = tail_offset(2) + tail.size();
  append(tail, name_record("b.bin"));
  // Zero-fills the tail so that the next byte appended lands at archive offset 4096; the same step
  // below does it for 8192.
  tail.resize(4096 - tail_offset(2), 0);
  append(tail, noise_bytes(10, 6));
  tail.resize(8192 - tail_offset(2), 0);
  append(tail, noise_bytes(12, 8));
  append(tail, to_bytes("TRAILER:16 bytes"));
  return encode_archive(2, {{4096, 0, 10, 0, tail_offset(2)}, {8192, 0, 12, 0, b_name}}, tail);
}

// What a row makes, runs and expects. The folder holds tree/, where the
// packer runs, and game.dat when the row has an original, unpacked into
// tree/ before setup runs.
struct promise_row {
  // Goes into the failure trace, so a failing check names its row.
  const char* fault = "";
  // Without an original there is no first unpack to compare with, so a row that still writes an
  // archive has to fill in unpacked.
  std::function<bytes()> original{};   // null: no original
  std::vector<std::string> folders{};  // made in every folder an archive is unpacked into
  std::function<void(const fs::path& tree)> setup{};
  std::vector<std::string> arguments{};  // run in tree/
  // Relative to the folder above tree/, unlike the arguments: "../new.dat" there is "new.dat"
  // here, and "new.dat" there is "tree/new.dat" here.
  std::string output = "new.dat";        // the archive written, from the folder
  // 255 does not tell whether an archive was written: the packer ends with it both when it refuses
  // and when it packs but had something to say. The written field tells the two apart.
  int status = 0;
  // Compared whole, so an extra line fails the row just as a missing one does.
  std::string err{};
  // The files the unpack of the new archive leaves; empty: those the
  // unpack of the original leaves. No archive is expected when the row's
  // line ends the run.
  std::map<std::string, bytes> unpacked{};
  bool written = true;
  // Called only when an archive was written; original is empty for a row that has none.
  std::function<void(const bytes& original, const bytes& made)> check{};  // bytes promised
  bool on_windows = true;
  std::uint64_t address_space_limit = 0;  // a cap on the packer's address space (ulimit -v)
};

TEST(PackKeepsWord, EveryFindingOnOneProcessorAndOnAll) {
  const std::vector<promise_row> rows = {
      {.fault = "names spelled ./x, a//b and a/./c were counted as files left out, though each was "
                "packed",
       .original =
           [] {
             // On disk these files are x.txt, a/b.txt, a/c.txt and t.phyre, spelled unlike their
             // entries. Status 0 with no line requires that they are still matched, and the check
             // requires that the new archive keeps the original's spellings.
             return build_archive({{"./x.txt", to_bytes("x\n"), packing::zlib},
                                   {"a//b.txt", to_bytes("b\n")},
                                   {"a/./c.txt", to_bytes("c\n"), packing::zlib},
                                   {"./t.phyre", dxt1_container()}});
           },
       .folders = {"a"},
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .check = [](const bytes& original,
                   const bytes& made) { EXPECT_EQ(names_of(made), names_of(original)); }},
      {.fault = "the staged file a killed run left beside OUTPUT was packed as an entry",
       .setup =
           [](const fs::path& tree) {
             write_file(tree / "a.txt", to_bytes("a\n"));
             // This name and the one ending in .12 must be skipped with a line each, while .100
             // and .partials only look similar and must be packed. The output lies inside the
             // packed folder here, so the walk meets them all.
             write_file(tree / "new.dat.partial", noise_bytes(5000, 1));
             write_file(tree / "new.dat.partial.12", noise_bytes(5000, 2));
             write_file(tree / "new.dat.partial.100", to_bytes("not a name a run stages under\n"));
             write_file(tree / "new.dat.partials", to_bytes("nor this\n"));
           },
       .arguments = {"new.dat", "."},
       .output = "tree/new.dat",
       .status = 255,
       .err = "Skipping new.dat.partial: named like an unfinished new.dat that a stopped run left\n"
              "Skipping new.dat.partial.12: named like an unfinished new.dat that a stopped run "
              "left\n",
       .unpacked = {{"a.txt", to_bytes("a\n")},
                    {"new.dat.partial.100", to_bytes("not a name a run stages under\n")},
                    {"new.dat.partials", to_bytes("nor this\n")}}},
      {.fault = "a failed allocation ended in the crash report and left OUTPUT.partial",
       .setup =
           [](const fs::path& tree) { write_file(tree / "big.bin", noise_bytes(20 << 20, 3)); },
       .arguments = {"../new.dat", "big.bin"},
       .status = 255,
       .err = "Could not pack big.bin (out of memory)\n",
       .written = false,
       .address_space_limit = 36 << 20},
      {.fault =
           "a failed allocation under --like ended in the crash report and left OUTPUT.partial",
       .original =
           [] {
             // The address space cap is handed to the packer's run alone; the unpack that puts
             // big.bin into the tree runs without it.
             return build_archive({{"big.bin", noise_bytes(20 << 20, 3), packing::zlib}});
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "Could not pack big.bin (out of memory)\n",
       .written = false,
       .address_space_limit = 36 << 20},
      {.fault =
           "an entry whose name a later entry writes again was packed from the later entry's file, "
           "so the unpack lost its texture copy",
       .original =
           [] {
             // After the unpack x.phyre holds the patch, while x.dds still holds the container's
             // texture. Packing the first entry from disk would store the patch twice, and the
             // next unpack would then write no x.dds.
             return build_archive({{"x.phyre", dxt1_container(), packing::zlib},
                                   {"keep.txt", to_bytes("kept\n")},
                                   {"./x.phyre", to_bytes("a patch over the container\n")}});
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .check =
           [](const bytes& original, const bytes& made) {
             const archive_entry was = records_of(original)[0];
             const archive_entry is = records_of(made)[0];
             EXPECT_EQ(is.compressed, was.compressed);
             // The lengths must agree before the bytes are compared, because std::equal reads as
             // many bytes from the original as the new entry has.
             ASSERT_EQ(is.stored_length, was.stored_length);
             EXPECT_TRUE(std::equal(made.begin() + is.data_offset,
                                    made.begin() + is.data_offset + is.stored_length,
                                    original.begin() + was.data_offset))
                 << "the earlier entry's stored bytes are the original's";
           }},
      {.fault = "an edited copy of an entry taken from the original (a later entry writes its name "
                "again) "
                "was dropped without a line",
       .original =
           [] {
             return build_archive({{"x.phyre", dxt1_container(), packing::zlib},
                                   {"x.phyre", to_bytes("a patch over the container\n")}});
           },
       .setup =
           [](const fs::path& tree) {
             // Setup runs after the unpack, so the texture copy is already there. The row leaves
             // unpacked empty, so the new archive must give back the original's x.dds and not this
             // edit.
             bytes copy = read_file(tree / "x.dds");
             copy.back() ^= 0x5A;  // a painted pixel
             write_file(tree / "x.dds", copy);
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "Leaving out x.dds: it differs from the texture of x.phyre, an entry taken from the "
              "original as it "
              "is, as a later entry writes its name again\n"},
      {.fault = "--like dropped the original's alignment of entry data and its trailer",
       .original = [] { return aligned_original_with_trailer(); },
       .setup = [](const fs::path& tree) { write_file(tree / "a.bin", noise_bytes(5000, 7)); },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .unpacked = {{"a.bin", noise_bytes(5000, 7)}, {"b.bin", noise_bytes(12, 8)}},
       .check =
           [](const bytes& original, const bytes& made) {
             // For example, a.bin's 5000 bytes stored from 4096 end at 9096, the next multiple of
             // 4096 is 12288, b.bin ends at 12300, and with the trailer the archive has 12316
             // bytes.
             std::uint64_t end = 0;  // past the name records, then past each entry's data
             for (const archive_entry& record : records_of(made)) {
               // A name record is a 4-byte little-endian length and then the name. Taking the
               // maximum finds the end of the last record, whatever order the records lie in.
               end = std::max<std::uint64_t>(
                   end, record.name_offset + 4 + load_le32(made.data() + record.name_offset));
             }
             // Walks the table in order and expects the data in that same order, as each gap is
             // measured from the furthest end seen so far.
             for (const archive_entry& record : records_of(made)) {
               EXPECT_EQ(record.data_offset % 4096, 0u)
                   << "the original's data all lie at multiples of 4 KiB";
               // Keeps the iterators below inside the archive. A failed ASSERT in this lambda
               // leaves only the lambda; the row's remaining checks still run.
               ASSERT_LE(record.data_offset, made.size());
               // The minimum makes the range empty, not reversed, when an entry's data start
               // before the previous end.
               EXPECT_TRUE(std::all_of(
                   made.begin() + std::min<std::uint64_t>(end, record.data_offset),
                   made.begin() + record.data_offset, [](std::uint8_t b) { return b == 0; }))
                   << "padding is zeros";
               end = std::max(end, record.data_offset + record.stored_length);
             }
             // Also guarantees at least 16 bytes, which the comparison of the last 16 needs.
             ASSERT_EQ(made.size(), end + 16) << "the trailer follows the last entry's data";
             EXPECT_TRUE(std::equal(made.end() - 16, made.end(), original.end() - 16));
           }},
      {.fault =
           "an entry of the original that leaves the folder was refused as if it were a bad PATH",
       .original =
           [] {
             return build_archive(
                 {{"ok.txt", to_bytes("ok\n")}, {"../evil.txt", to_bytes("evil\n")}});
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "../game.dat: entry 1: path ../evil.txt leaves the current directory\n",
       .written = false},
      {.fault = "an entry cut by the end of the original came back whole without a word",
       .original =
           [] {
             bytes archive = build_archive(
                 {{"a.txt", to_bytes("whole\n")}, {"c.txt", to_bytes("cut short here\n")}});
             // Takes "here\n" off the last entry, leaving 10 of the 15 bytes its table record
             // promises.
             archive.resize(archive.size() - 5);
             return archive;
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "c.txt: entry 1 of ../game.dat is cut short there; the file is packed whole\n"},
      {.fault = "an entry whose stream is damaged in the original came back whole without a word",
       .original =
           [] {
             bytes archive = build_archive(
                 {{"a.txt", to_bytes("whole\n")}, {"d.txt", noise_bytes(3000, 9), packing::zlib}});
             // A zlib stream ends with the Adler-32 of its data, so the compressed data before it
             // stay intact and only the final check can fail.
             archive.back() ^= 0xFF;  // the stream's checksum
             return archive;
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "d.txt: entry 1 of ../game.dat is damaged there; the file is packed whole\n"},
      {.fault = "an entry that inflates past 20 MiB in the original came back whole without a word",
       .original =
           [] {
             // 20971530 bytes, ten more than the limit the expected line names; one repeated byte
             // keeps the stored stream small.
             return build_archive({{"big.bin", bytes((20 << 20) + 10, 'x'), packing::zlib}});
           },
       .arguments = {"--like", "../game.dat", "../new.dat", "."},
       .status = 255,
       .err = "big.bin: entry 0 of ../game.dat inflates to more than 20971520 bytes there; the "
              "file is packed as it "
              "stands\n"},
      {.fault = "an empty folder replaced OUTPUT with an archive of no entries",
       .setup = [](const fs::path& tree) { fs::create_directories(tree / "empty"); },
       .arguments = {"../new.dat", "empty"},
       .status = 255,
       .err = "Refusing to write ../new.dat: there is no file to pack under the PATHs given\n",
       .written = false},
      {.fault = "a PATH of FIFOs alone replaced OUTPUT with an archive of no entries",
       .setup = [](const fs::path& tree) { ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0); },
       .arguments = {"../new.dat", "."},
       .status = 255,
       .err = "Skipping pipe: a FIFO is not packed\n"
              "Refusing to write ../new.dat: there is no file to pack under the PATHs given\n",
       .written = false,
       .on_windows = false},
      {.fault = "an original of no entries must still give its archive, header and trailer kept",
       .original =
           [] {
             // An empty folder as PATH is refused in a plain pack, but here no entries is the
             // right result, and the new archive must equal the original byte for byte.
             bytes archive = encode_archive(0, {}, to_bytes("a trailer"), 0x5A);
             return archive;
           },
       .setup = [](const fs::path& tree) { fs::create_directories(tree / "empty"); },
       .arguments = {"--like", "../game.dat", "../new.dat", "empty"},
       .check = [](const bytes& original, const bytes& made) { EXPECT_EQ(made, original); }},
  };
  for (const promise_row& row : rows) {
    SCOPED_TRACE(row.fault);
    if (testing_windows_program() && !row.on_windows) continue;
    if (row.address_space_limit != 0 &&
        (address_sanitizer || thread_sanitizer || !program_launcher().empty())) {
      continue;  // a sanitizer's runtime needs the room itself; a launcher cannot be capped
    }
    bytes first_archive;
    // {0} pins the run to processor 0; the empty list leaves it unpinned.
    for (const std::vector<int>& processors : {std::vector<int>{0}, std::vector<int>{}}) {
      SCOPED_TRACE(processors.empty() ? "on all processors" : "on one processor");
      temp_folder folder;
      const fs::path tree = folder.path() / "tree";
      fs::create_directories(tree);
      bytes original;
      run_result first;
      if (row.original) {
        original = row.original();
        write_file(folder.path() / "game.dat", original);
        // The status of this unpack is not asserted, since some originals in the table are cut or
        // damaged; its files serve as the expected result later on.
        first = unpack(folder.path() / "game.dat", tree, row.folders);
      }
      if (row.setup) row.setup(tree);
      // Listed after setup, so files that setup planted, such as stale partial ones, do not count
      // as left by the packer.
      const std::vector<std::string> before = items_in(folder.path());

      run_options options;
      options.processors = processors;
      options.address_space_limit = row.address_space_limit;
      std::vector<std::string> argv{packer_under_test()};
      argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
      const run_result packed = run_program(argv, tree, options);
      EXPECT_EQ(packed.exit_status, row.status);
      EXPECT_EQ(packed.err, row.err);
      // No row here puts an edited texture back, so standard output has to stay empty.
      EXPECT_EQ(packed.out, "");
      if (!row.written) {
        EXPECT_EQ(items_in(folder.path()), before)
            << "a run that ends on its line leaves nothing new";
        continue;
      }
      const bytes made = read_file(folder.path() / row.output);
      // A failure here ends the whole test, later rows included, because this ASSERT stands in the
      // test body itself.
      ASSERT_GE(made.size(), archive_header_size);
      std::vector<std::string> after = before;
      // Adds the output only when the earlier listing lacks it, so that an archive written over an
      // existing file is not expected twice.
      if (std::find(after.begin(), after.end(), row.output) == after.end())
        after.push_back(row.output);
      std::sort(after.begin(), after.end());
      EXPECT_EQ(items_in(folder.path()), after)
          << "the archive and nothing else beside what was there";
      if (row.check) row.check(original, made);
      // Unpacks into a folder of its own, made only after the listing above was compared, so it
      // cannot disturb that check.
      const run_result again =
          unpack(folder.path() / row.output, folder.path() / "again", row.folders);
      EXPECT_EQ(again.exit_status, 0);
      EXPECT_EQ(again.err, "") << "the new archive is whole";
      // With no files named by the row, the new archive must unpack to exactly what the original
      // did.
      EXPECT_EQ(again.files, row.unpacked.empty() ? first.files : row.unpacked);
      // Empty means the first pass: an archive that got this far has at least its header, so a
      // stored one is not empty.
      if (first_archive.empty()) {
        first_archive = made;
      } else {
        // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the bytes of
        // both archives.
        EXPECT_TRUE(made == first_archive) << "another archive on all processors than on one";
      }
    }
  }
}

}  // namespace
