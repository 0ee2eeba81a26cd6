// dunmarrow-list against dunmarrow: the paths it prints are the files an
// unpack then creates, in its order, with the same warnings and status,
// and it leaves the folder as it found it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "example_archive.h"
#include "folder_watch.h"
#include "hostile_archives.h"
#include "mixed_archive.h"
#include "phyr_builder.h"
#include "processor_sets.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every path ends with a newline";
  return lines;
}

// Every folder the listed paths need, shallowest first.
std::set<std::string> folders_for(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const std::string& path : paths) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      if (slash > 0) folders.insert(path.substr(0, slash));
    }
  }
  return folders;
}

// The files created under root while the program ran, in order, as paths
// relative to root (the folders watched are those that exist beforehand).
struct created_files {
  run_result run;
  std::vector<std::string> created;
};

created_files unpack_watched(const fs::path& archive, const fs::path& root) {
  folder_watch watch(root);
  created_files out;
  out.run = run_program({program_under_test(), archive.string()}, root);
  for (const created_entry& entry : watch.created()) {
    EXPECT_NE(entry.what, created_entry::kind::overflow);
    if (entry.what == created_entry::kind::file) out.created.push_back(entry.path);
  }
  return out;
}

bool ends_the_run_by_writing(const std::string& err) {
  const std::vector<std::string> lines = lines_of(err);
  if (lines.empty()) return false;
  const std::string& last = lines.back();
  return last.rfind("Could not open ", 0) == 0 || last.rfind("Could not write ", 0) == 0;
}

// The lister in a fresh folder, then every folder it names created and the
// program run there: the list, each path kept the first time it appears,
// is the order the files were created in; the warnings and the status are
// the same, unless the unpack ends on a file the file system refuses
// (a name that is a folder, say), which only writing can meet.
void expect_list_matches_unpack(const bytes& archive_bytes) {
  temp_folder work;
  const fs::path archive = work.path() / "archive.dat";
  write_file(archive, archive_bytes);
  fs::create_directory(work.path() / "out");
  const run_result listed =
      run_program({lister_under_test(), archive.string()}, work.path() / "out");
  EXPECT_EQ(listed.signal, 0);
  EXPECT_TRUE(listed.files.empty()) << "the lister wrote a file";
  const std::vector<std::string> paths = lines_of(listed.out);
  for (const std::string& folder : folders_for(paths)) {
    std::error_code ignored;  // a name that is both a file and a folder stays the file's
    fs::create_directories(work.path() / "out" / folder, ignored);
  }
  const created_files unpacked = unpack_watched(archive, work.path() / "out");

  std::vector<std::string> first_times;
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    if (seen.insert(path).second) first_times.push_back(path);
  }
  if (ends_the_run_by_writing(unpacked.run.err)) {
    ASSERT_LE(unpacked.created.size(), first_times.size());
    EXPECT_EQ(unpacked.created,
              std::vector<std::string>(
                  first_times.begin(),
                  first_times.begin() + static_cast<std::ptrdiff_t>(unpacked.created.size())));
    return;
  }
  EXPECT_EQ(unpacked.created, first_times);
  EXPECT_EQ(listed.err, unpacked.run.err);
  EXPECT_EQ(listed.exit_status, unpacked.run.exit_status);
  std::set<std::string> files;
  for (const auto& [name, contents] : unpacked.run.files) files.insert(name);
  EXPECT_EQ(files, seen);
}

TEST(List, PrintsWhatAnUnpackCreatesInItsOrder) {
  SCOPED_TRACE("the mixed archive");
  expect_list_matches_unpack(build_archive(mixed_entries()));
  temp_folder work;
  SCOPED_TRACE("the example archive");
  expect_list_matches_unpack(read_file(example_archive(work.path())));
}

TEST(List, EveryHostileArchiveListsWhatItsUnpackCreates) {
  for (const hostile_archive& row : hostile_archives()) {
    SCOPED_TRACE(row.id);
    expect_list_matches_unpack(row.archive);
  }
}

// The path printed is what would be opened: up to the first NUL byte; a
// texture's path is its own, folders and all; the unswizzle's line does
// not mix with the list; a refused name gets its warning.
TEST(List, PrintsThePathsAnUnpackWouldOpen) {
  const bytes archive = build_archive({
      {std::string("safe.txt\0hidden", 15), to_bytes("a\n")},
      {"a.phyre/b.phyre", dxt_container("DXT1", 8, 1)},
      {"odd.phyre", argb8_container(3, 3, true, 2)},
      {"../up.txt", to_bytes("b\n")},
  });
  temp_folder work;
  write_file(work.path() / "archive.dat", archive);
  const run_result listed =
      run_program({lister_under_test(), (work.path() / "archive.dat").string()}, work.path());
  EXPECT_EQ(listed.out, "safe.txt\na.phyre/b.phyre\na/b.dds\nodd.phyre\nodd.bmp\n");
  EXPECT_EQ(listed.err, "Skipping ../up.txt: path leaves the current directory\n");
  EXPECT_EQ(listed.exit_status, 255);
}

struct snapshot_entry {
  std::string kind_and_bytes;
  std::int64_t modified_ns;
  unsigned mode;
  bool operator==(const snapshot_entry&) const = default;
};

std::map<std::string, snapshot_entry> snapshot(const fs::path& root) {
  std::map<std::string, snapshot_entry> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    EXPECT_EQ(lstat(entry.path().c_str(), &info), 0);
    const bytes contents = entry.is_regular_file() ? read_file(entry.path()) : bytes{};
    found[fs::relative(entry.path(), root).string()] = {
        (entry.is_directory() ? "folder " : "file ") +
            std::string(contents.begin(), contents.end()),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<unsigned>(info.st_mode)};
  }
  return found;
}

// Nothing in the folder is created, changed or removed, whatever stands
// there: files of the entries' names, their folders, or none, in a folder
// that may be written and in one that may not.
TEST(List, LeavesTheFolderAsItFoundIt) {
  temp_folder work;
  write_file(work.path() / "archive.dat", build_archive(mixed_entries()));
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "a read-only folder" : "a writable folder");
    const fs::path out = work.path() / (read_only ? "read-only" : "writable");
    fs::create_directories(out / "sub");
    write_file(out / "same.txt", to_bytes("the user's own\n"));
    write_file(out / "sub" / "f5.bin", to_bytes("the user's own too\n"));
    if (read_only) fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = snapshot(out);
    const run_result listed =
        run_program({lister_under_test(), (work.path() / "archive.dat").string()}, out);
    EXPECT_EQ(listed.exit_status, 255);  // the archive's damaged entries warn
    EXPECT_FALSE(listed.out.empty());
    EXPECT_TRUE(snapshot(out) == before) << "the folder changed";
    fs::permissions(out, fs::perms::owner_all);
  }
}

std::string listed_with(const std::vector<std::string>& options, const bytes& archive,
                        int* status = nullptr) {
  temp_folder work;
  write_file(work.path() / "game.dat", archive);
  std::vector<std::string> argv = {lister_under_test()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.dat");
  const run_result r = run_program(argv, work.path());
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(r.files.size() == 1) << "the lister wrote a file";
  if (status != nullptr) *status = r.exit_status;
  return r.out;
}

// Names that a newline-ended list turned into other paths, a folder named
// like an option, two spellings of one folder, and a texture whose folders
// differ from its container's.
std::vector<entry_layout> awkward_names() {
  return {
      {"x\n../y/z", to_bytes("1\n")},
      {"with space/f.txt", to_bytes("2\n")},
      {"-v/f.txt", to_bytes("3\n")},
      {"\x95\x5c/f.txt", to_bytes("4\n")},  // Shift-JIS: its second byte is a backslash
      {"a/b.phyre/t.phyre", dxt_container("DXT1", 8, 1)},
      {"./a//b/c.txt", to_bytes("5\n")},
      {"top.txt", to_bytes("6\n")},
  };
}

// -0 ends each path with a NUL and keeps its bytes; --folders gives each
// folder once, parents first, in the order first needed, with empty and "."
// components left out; without -0 a control byte is shown escaped.
TEST(List, PrintsPathsOrFoldersEndedAsAsked) {
  const bytes archive = build_archive(awkward_names());
  const std::string nul(1, '\0');
  struct row {
    std::vector<std::string> options;
    std::string out;
  };
  const std::vector<row> rows = {
      {{"-0"},
       "x\n../y/z" + nul + "with space/f.txt" + nul + "-v/f.txt" + nul + "\x95\x5c/f.txt" + nul +
           "a/b.phyre/t.phyre" + nul + "a/b/t.dds" + nul + "./a//b/c.txt" + nul + "top.txt" + nul},
      {{"--null"},
       "x\n../y/z" + nul + "with space/f.txt" + nul + "-v/f.txt" + nul + "\x95\x5c/f.txt" + nul +
           "a/b.phyre/t.phyre" + nul + "a/b/t.dds" + nul + "./a//b/c.txt" + nul + "top.txt" + nul},
      {{},
       "x\\n../y/z\nwith space/f.txt\n-v/f.txt\n\x95\x5c/f.txt\na/b.phyre/t.phyre\n"
       "a/b/t.dds\n./a//b/c.txt\ntop.txt\n"},
      {{"--folders", "-0"},
       "x\n.." + nul + "x\n../y" + nul + "with space" + nul + "-v" + nul + "\x95\x5c" + nul + "a" +
           nul + "a/b.phyre" + nul + "a/b" + nul},
      {{"--folders"}, "x\\n..\nx\\n../y\nwith space\n-v\n\x95\x5c\na\na/b.phyre\na/b\n"},
  };
  if (testing_windows_program()) GTEST_SKIP() << "Windows separates folders with a backslash too";
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.options));
    int status = -1;
    EXPECT_EQ(listed_with(r.options, archive, &status), r.out);
    EXPECT_EQ(status, 0);
  }
}

// The long listing: a row per kind of file, each line's fields as the
// unpack writes the file (its size taken from a real unpack) and as the
// archive holds the entry (its stored size from the entry's record). The
// NUL form carries the same fields, and both forms are the same on one
// processor and on all.
TEST(List, LongListingSaysHowEachFileIsHeld) {
  const bytes dxt1 = build_phyr({"DXT1", 8, 4, 0, bytes(16, 0x11)});
  const bytes dxt5 = build_phyr({"DXT5", 4, 4, 0, bytes(16, 0x55)});
  const bytes rows = build_phyr({"ARGB8", 2, 2, 0, bytes(16, 0x80)});
  const bytes swizzled = build_phyr({"ARGB8", 4, 4, 0x00018529, bytes(64, 0x40)});
  const std::vector<entry_layout> entries = {
      {"stored.txt", to_bytes("stored as it is\n")},
      {"zlib.txt", bytes(5000, 'z'), packing::zlib},
      {"gzip.txt", bytes(3000, 'g'), packing::gzip},
      {"t/dxt1.phyre", dxt1, packing::zlib},
      {"t/dxt5.phyre", dxt5},
      {"t/rows.phyre", rows, packing::gzip},
      {"t/swizzled.phyre", swizzled, packing::zlib},
  };
  struct long_row {
    const char* path;
    const char* held;     // as printed
    const char* entry;    // whose record gives the stored size; "" for a copy
    const char* texture;  // "-" for none
    const char* container;
  };
  const std::vector<long_row> expected = {
      {"stored.txt", "stored", "stored.txt", "-", ""},
      {"zlib.txt", "zlib", "zlib.txt", "-", ""},
      // A gzip stream once listed as zlib, the flag being the same.
      {"gzip.txt", "gzip", "gzip.txt", "-", ""},
      {"t/dxt1.phyre", "zlib", "t/dxt1.phyre", "DXT1 8x4", ""},
      // A copy says which container it comes from, and its own size.
      {"t/dxt1.dds", "copy", "", "DXT1 8x4", "t/dxt1.phyre"},
      {"t/dxt5.phyre", "stored", "t/dxt5.phyre", "DXT5 4x4", ""},
      {"t/dxt5.dds", "copy", "", "DXT5 4x4", "t/dxt5.phyre"},
      {"t/rows.phyre", "gzip", "t/rows.phyre", "ARGB8 2x2", ""},
      {"t/rows.bmp", "copy", "", "ARGB8 2x2", "t/rows.phyre"},
      // The mark read at its place, not taken from the kind.
      {"t/swizzled.phyre", "zlib", "t/swizzled.phyre", "ARGB8 4x4 swizzled", ""},
      {"t/swizzled.bmp", "copy", "", "ARGB8 4x4 swizzled", "t/swizzled.phyre"},
  };
  temp_folder work;
  const bytes archive = build_archive(entries);
  write_file(work.path() / "game.dat", archive);
  fs::create_directory(work.path() / "t");
  const run_result unpacked = run_program({program_under_test(), "game.dat"}, work.path());
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  std::map<std::string, std::uint32_t> stored;
  const std::uint32_t count = parse_archive_header(archive.data()).entry_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const archive_entry record =
        parse_archive_entry(archive.data() + archive_header_size + i * archive_entry_size);
    stored[entries[i].name] = record.stored_length;
  }
  std::string plain_wanted;
  std::string null_wanted;
  for (const long_row& row : expected) {
    const std::string size = std::to_string(unpacked.files.at(row.path).size());
    const std::string held = *row.entry ? std::to_string(stored.at(row.entry)) : "";
    const std::string texture = std::string(row.texture) == "-" ? "" : row.texture;
    plain_wanted += size + " " + row.held + " " + (held.empty() ? "-" : held) + " " + row.texture +
                    " " + row.path + (*row.container ? std::string(" from ") + row.container : "") +
                    "\n";
    null_wanted += size + "\t" + row.held + "\t" + held + "\t" + texture + "\t" + row.container +
                   "\t" + row.path + '\0';
  }
  // The plain form's columns, with their runs of spaces made one.
  const auto single_spaced = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    }
    for (std::size_t at; (at = out.find(" \n")) != std::string::npos;) out.erase(at, 1);
    if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    for (std::size_t at; (at = out.find("\n ")) != std::string::npos;) out.erase(at + 1, 1);
    return out;
  };
  temp_folder listing;
  write_file(listing.path() / "game.dat", archive);
  std::map<std::string, std::string> first;
  for (const std::vector<int>& processors : {std::vector<int>{0}, all_processors()}) {
    SCOPED_TRACE(processors.size() == 1 ? "on one processor" : "on all");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--long"}, {"-l", "-0"}}) {
      const bool nul = options.size() == 2;
      SCOPED_TRACE(nul ? "-0" : "plain");
      std::vector<std::string> argv{lister_under_test()};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back("game.dat");
      const run_result listed = run_program(argv, listing.path(), 0, 0, processors);
      EXPECT_EQ(listed.exit_status, 0);
      EXPECT_EQ(listed.err, "");
      EXPECT_EQ(nul ? listed.out : single_spaced(listed.out), nul ? null_wanted : plain_wanted);
      const auto [earlier, fresh] = first.emplace(options[0], listed.out);
      if (!fresh) {
        EXPECT_EQ(listed.out, earlier->second) << "not the same on all as on one";
      }
    }
  }
}

// The lister's own options; what it says of others is in
// command_line_mistakes_cli_test.cpp.
TEST(List, AnswersHelpAndVersion) {
  temp_folder work;
  const run_result help = run_program({lister_under_test(), "--help"}, work.path());
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("usage: dunmarrow-list [-0] [--long] [--folders] <input.dat>\n", 0), 0u);
  // The recipe for the platform's shell: xargs has no place in the command
  // prompt.
  EXPECT_NE(
      help.out.find(testing_windows_program()
                        ? "for /f \"eol=| delims=\" %d in ('dunmarrow-list.exe --folders game.dat')"
                        : "dunmarrow-list --folders -0 game.dat | xargs -0r mkdir -p --\n"),
      std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find(testing_windows_program() ? "xargs" : "for /f"), std::string::npos)
      << help.out;
  const run_result version = run_program({lister_under_test(), "--version"}, work.path());
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "dunmarrow-list " DUNMARROW_VERSION "\n");
  // "--" ends the options: an archive named like one is looked for.
  const run_result dashed = run_program({lister_under_test(), "--", "-0"}, work.path());
  EXPECT_EQ(dashed.exit_status, 255);
  EXPECT_EQ(dashed.err, "Could not open -0 (No such file or directory)\n");
}

// The README's recipe for a POSIX shell, on names that turned the old one
// (a newline then an absolute path or "..", a leading "-") and on an
// archive with no folders, where xargs ran mkdir with no operand.
TEST(List, TheFolderRecipeNoNameCanTurnLetsTheUnpackFinish) {
  if (!program_launcher().empty()) GTEST_SKIP() << "the recipe is a POSIX shell's";
  temp_folder work;
  std::vector<entry_layout> entries = awkward_names();
  entries.push_back({"x\n" + (work.path() / "outside" / "y").string(), to_bytes("7\n")});
  entries.push_back({"tex/stone/rock.txt", to_bytes("rock\n"), packing::zlib});
  for (const bool with_folders : {true, false}) {
    SCOPED_TRACE(with_folders ? "folders needed" : "no folder needed");
    const fs::path out = work.path() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    write_file(
        work.path() / "game.dat",
        build_archive(with_folders ? entries
                                   : std::vector<entry_layout>{{"top.txt", to_bytes("6\n")}}));
    // Appended, not "'" + ...: GCC 12 at -O3 warns falsely of an overlap in
    // operator+ with a literal first.
    std::string recipe = "'";
    recipe += lister_under_test();
    recipe += "' --folders -0 ../game.dat | xargs -0r mkdir -p --";
    const run_result made = run_program({"/bin/sh", "-c", recipe}, out);
    EXPECT_EQ(made.exit_status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const run_result unpacked = run_program({program_under_test(), "../game.dat"}, out);
    EXPECT_EQ(unpacked.exit_status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.err, "");
    std::set<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.path())) {
      beside.insert(entry.path().filename().string());
    }
    EXPECT_EQ(beside, (std::set<std::string>{"game.dat", "out"})) << "made outside the folder";
    if (!with_folders) continue;
    for (const entry_layout& entry : entries) {
      EXPECT_EQ(read_file(out / entry.name), entry.data) << entry.name;
    }
    EXPECT_TRUE(fs::is_regular_file(out / "a/b/t.dds"));
  }
}

// The README's recipe for the Windows command prompt, under Wine: names
// with spaces, a leading "-" or ";" (the prompt's default end-of-line
// mark, which would skip the line), and one folder inside another.
TEST(List, TheFolderRecipeForTheCommandPromptLetsTheUnpackFinish) {
  if (!testing_windows_program()) GTEST_SKIP() << "the recipe is the Windows command prompt's";
  temp_folder work;
  const std::vector<entry_layout> entries = {
      {"with space/f.txt", to_bytes("1\n")},
      {"-v/f.txt", to_bytes("2\n")},
      {";semi/deep\\er/f.txt", to_bytes("3\n")},
      {"a/b.phyre/t.phyre", dxt_container("DXT1", 8, 1)},
  };
  write_file(work.path() / "game.dat", build_archive(entries));
  const fs::path out = work.path() / "out";
  fs::create_directory(out);
  std::string lister = "Z:" + lister_under_test();
  for (char& c : lister) c = c == '/' ? '\\' : c;
  // In a batch file, as the command line Wine builds from a Linux one would
  // quote the recipe's own quotes away.
  write_file(work.path() / "folders.bat",
             to_bytes("@for /f \"eol=| delims=\" %%d in ('" + lister +
                      " --folders ..\\game.dat') do @if not exist \"%%d\\\" mkdir \"%%d\"\r\n"));
  std::vector<std::string> argv = program_launcher();
  argv.insert(argv.end(), {"cmd", "/c", "..\\folders.bat"});
  const run_result made = run_program(argv, out);
  EXPECT_EQ(made.exit_status, 0) << made.err;
  const run_result unpacked = run_program({program_under_test(), "../game.dat"}, out);
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.err;
  EXPECT_EQ(unpacked.err, "");
  for (const char* name :
       {"with space/f.txt", "-v/f.txt", ";semi/deep/er/f.txt", "a/b.phyre/t.phyre", "a/b/t.dds"}) {
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  }
}

// A name that can never be a file, whatever the folder holds, is not a
// path to list: the lister ends there with the line and status the unpack
// gives for it.
TEST(List, ANameThatCanNeverBeAFileEndsTheListAsTheUnpack) {
  struct row {
    const char* id;
    std::string name;
  };
  const std::vector<row> rows = {
      {"empty", ""},
      {"empty after the NUL cut", std::string("\0hidden", 7)},
      {"the folder itself", "."},
      {"a name ending in a separator", "sub/"},
      {"a folder's own dot", "sub/."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    temp_folder work;
    write_file(work.path() / "game.dat", build_archive({{"first.txt", to_bytes("1\n")},
                                                        {r.name, to_bytes("2\n")},
                                                        {"after.txt", to_bytes("3\n")}}));
    fs::create_directory(work.path() / "list");
    fs::create_directory(work.path() / "list" / "sub");
    fs::create_directory(work.path() / "unpack");
    fs::create_directory(work.path() / "unpack" / "sub");
    const run_result listed =
        run_program({lister_under_test(), "../game.dat"}, work.path() / "list");
    const run_result unpacked =
        run_program({program_under_test(), "../game.dat"}, work.path() / "unpack");
    EXPECT_EQ(listed.out, "first.txt\n");
    EXPECT_EQ(unpacked.exit_status, 255);
    EXPECT_EQ(listed.exit_status, unpacked.exit_status);
    EXPECT_EQ(listed.err, unpacked.err);
    EXPECT_EQ(unpacked.err.rfind("Could not open ", 0), 0u) << unpacked.err;
  }
}

}  // namespace
