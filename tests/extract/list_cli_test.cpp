// dunmarrow-list against dunmarrow: the paths it prints are the files an
// unpack then creates, in its order, with the same warnings and status,
// and it leaves the folder as it found it.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostile_archives.h"
#include "mixed_archive.h"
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
  int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(inotify, 0);
  std::map<int, std::string> watched;
  watched[inotify_add_watch(inotify, root.c_str(), IN_CREATE)] = "";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    watched[inotify_add_watch(inotify, entry.path().c_str(), IN_CREATE)] =
        fs::relative(entry.path(), root).string() + "/";
  }
  created_files out;
  out.run = run_program({program_under_test(), archive.string()}, root);
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t got; (got = read(inotify, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_CREATE) && !(event->mask & IN_ISDIR)) {
        out.created.push_back(watched.at(event->wd) + event->name);
      }
      EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(inotify);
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
  const run_result listed = run_program({lister_under_test(), archive.string()}, work.path() / "out");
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
              std::vector<std::string>(first_times.begin(),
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

fs::path example_archive(const fs::path& folder) {
  const fs::path archive = folder / "example.dat";
  run_result made = run_program({DUNMARROW_EXAMPLE_MAKER, archive.string()}, folder);
  EXPECT_EQ(made.exit_status, 0) << made.err;
  return archive;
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
        (entry.is_directory() ? "folder " : "file ") + std::string(contents.begin(), contents.end()),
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

// The README's recipe: the folders the list names, created in one go, let
// the unpack finish.
TEST(List, TheReadmeRecipeLetsTheUnpackFinish) {
  if (!program_launcher().empty()) GTEST_SKIP() << "the recipe is a POSIX shell's";
  const bytes archive = build_archive({
      {"tex/stone/rock.txt", to_bytes("rock\n"), packing::zlib},
      {"tex/wood.txt", to_bytes("wood\n")},
      {"models.phyre/crate.phyre", dxt_container("DXT5", 8, 3)},  // models.phyre/ and models/
      {"deep/a/b/c/d.txt", to_bytes("deep\n"), packing::gzip},
  });
  temp_folder work;
  write_file(work.path() / "game.dat", archive);
  const fs::path out = work.path() / "out";
  fs::create_directory(out);
  const std::string recipe = "'" + lister_under_test() +
                             "' ../game.dat | sed -n 's|/[^/]*$||p' | sort -u | xargs -d '\\n' mkdir -p";
  run_result made = run_program({"/bin/sh", "-c", recipe}, out);
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const run_result unpacked = run_program({program_under_test(), "../game.dat"}, out);
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.err;
  EXPECT_EQ(unpacked.err, "");
  for (const char* name : {"tex/stone/rock.txt", "tex/wood.txt", "models.phyre/crate.phyre",
                           "models/crate.dds", "deep/a/b/c/d.txt"}) {
    EXPECT_EQ(unpacked.files.count(name), 1u) << name;
  }
}

}  // namespace
