// What may already stand at an entry's name, and what becomes of it and of
// everything it leads to. A regular file of one link is overwritten in
// place and keeps its mode; anything else at the name (a file with other
// hard links, a symbolic link, whatever it leads to, a FIFO, a socket, a
// device) is replaced by a new regular file, never written through or
// waited on; a name that reaches the archive being read, however it
// reaches it, is skipped with one warning, so that the archive is never cut
// while it is read. Each row is run on one
// processor and on all: the pool reads entries ahead, so an archive cut
// under it would show as a different run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "deflate_writer.h"
#include "numbered_name.h"
#include "phyr_builder.h"
#include "processor_sets.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// What stands at each name below a folder, links not followed: "file " and
// the bytes, "link to " and the target, "folder", "fifo", "socket",
// "device".
using folder_state = std::map<std::string, std::string>;

std::string describe(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISSOCK(info.st_mode)) return "socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "device";
  const bytes contents = read_file(path);
  return "file " + std::string(contents.begin(), contents.end());
}

folder_state state_of(const fs::path& root) {
  folder_state state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    state[entry.path().lexically_relative(root).string()] = describe(entry.path());
  }
  return state;
}

std::string file(const bytes& contents) {
  return "file " + std::string(contents.begin(), contents.end());
}

// Entries after the one under test, enough for the pool to read well
// ahead of the loop that writes them.
constexpr int later_entries = 40;

std::vector<entry_layout> with_later_entries(std::vector<entry_layout> entries) {
  for (int i = 0; i < later_entries; ++i) {
    const std::string name = numbered_name("e", i) + ".txt";
    entries.push_back({name, to_bytes(numbered_name("entry ", i) + "\n"),
                       i % 2 == 0 ? packing::stored : packing::zlib});
  }
  return entries;
}

void expect_later_entries(const folder_state& out) {
  for (int i = 0; i < later_entries; ++i) {
    const std::string name = numbered_name("e", i) + ".txt";
    EXPECT_EQ(out.count(name) ? out.at(name) : "missing", numbered_name("file entry ", i) + "\n")
        << name;
  }
}

bytes dxt_container(const char* tag) {
  bytes data(512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return build_phyr({.tag = tag, .width = 16, .height = 16, .swizzle_mark = 0, .data = data});
}

// The converted texture of a container as a run without any collision
// writes it.
bytes texture_alone(const bytes& container, const std::string& converted) {
  run_result r = extract(build_archive({{"alone.phyre", container}}));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.files[converted];
}

struct places {
  fs::path work;  // holds out and outside, and the archive unless a row puts it in out
  fs::path out;   // the folder the program runs in
  fs::path outside;
};

struct existing_case {
  const char* id;
  bool needs_posix;      // the row plants what only a POSIX system has (links, FIFOs, ...)
  const char* archive;   // where the archive is put, relative to work
  const char* argument;  // the archive as the program is given it, relative to out
  std::vector<entry_layout> entries;
  std::function<void(const places&)> plant;  // what stands in out and outside before the run
  int exit_status;
  std::string err;
  // What stands afterwards, besides the later entries' files (and besides
  // the archive, which must be as it was); "archive" for the archive's bytes.
  folder_state out;
  folder_state outside;
  std::map<std::string, fs::perms> modes;  // in out, the modes kept
};

void plant_fifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }

void plant_socket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

std::vector<existing_case> existing_cases() {
  const bytes first = to_bytes("first\n");
  const std::string victim = "the victim's bytes\n";
  const bytes dxt1 = dxt_container("DXT1");
  const bytes dxt5 = dxt_container("DXT5");
  std::vector<existing_case> rows;

  // Today's overwrite must stay: emptied in place (the old bytes are longer
  // than the new), the mode kept, not replaced.
  rows.push_back({.id = "regular-file-of-another-mode",
                  .needs_posix = false,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant =
                      [](const places& p) {
                        write_file(p.out / "first.txt", to_bytes("older and longer contents\n"));
                        fs::permissions(p.out / "first.txt", fs::perms(0640));
                      },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {},
                  .modes = {{"first.txt", fs::perms(0640)}}});
  // Written in place, a file with another link outside would carry the
  // entry's bytes out of the folder: it is replaced, as a symbolic link is,
  // and the name outside keeps the bytes it had.
  rows.push_back({.id = "regular-file-with-a-hard-link-outside",
                  .needs_posix = false,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant =
                      [](const places& p) {
                        write_file(p.out / "first.txt", to_bytes("older and longer contents\n"));
                        fs::create_hard_link(p.out / "first.txt", p.outside / "alias.txt");
                      },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {{"alias.txt", file(to_bytes("older and longer contents\n"))}},
                  .modes = {}});
  // Written through, the link would put the entry's bytes outside the folder.
  rows.push_back({.id = "symlink-to-a-file-outside",
                  .needs_posix = true,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant =
                      [victim](const places& p) {
                        write_file(p.outside / "victim.txt", to_bytes(victim));
                        fs::create_symlink("../outside/victim.txt", p.out / "first.txt");
                      },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {{"victim.txt", "file " + victim}},
                  .modes = {}});
  // Written through, the link would create a file outside the folder.
  rows.push_back(
      {.id = "dangling-symlink",
       .needs_posix = true,
       .archive = "archive.dat",
       .argument = "../archive.dat",
       .entries = with_later_entries({{"first.txt", first}}),
       .plant =
           [](const places& p) { fs::create_symlink("../outside/new.txt", p.out / "first.txt"); },
       .exit_status = 0,
       .err = "",
       .out = {{"first.txt", file(first)}},
       .outside = {},
       .modes = {}});
  // A link to a folder at the last component is no folder on the way: it
  // is replaced, and nothing is put into the folder.
  rows.push_back({.id = "symlink-to-a-folder",
                  .needs_posix = true,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant =
                      [](const places& p) {
                        fs::create_directory(p.outside / "dir");
                        fs::create_symlink("../outside/dir", p.out / "first.txt");
                      },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {{"dir", "folder"}},
                  .modes = {}});
  // Opened for writing, a FIFO waits for a reader; with one there, the
  // bytes would go into the pipe and no file would be left.
  rows.push_back({.id = "fifo",
                  .needs_posix = true,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant = [](const places& p) { plant_fifo(p.out / "first.txt"); },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {},
                  .modes = {}});
  // A socket cannot be opened at all: the run would end on it.
  rows.push_back({.id = "socket",
                  .needs_posix = true,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"first.txt", first}}),
                  .plant = [](const places& p) { plant_socket(p.out / "first.txt"); },
                  .exit_status = 0,
                  .err = "",
                  .out = {{"first.txt", file(first)}},
                  .outside = {},
                  .modes = {}});
  // The archive by its own name: opened and cut, it would lose every later
  // entry, and the pool, which had read ahead, would differ.
  rows.push_back({.id = "the-archive-by-its-name",
                  .needs_posix = false,
                  .archive = "out/self.dat",
                  .argument = "self.dat",
                  .entries = with_later_entries({{"self.dat", first}}),
                  .plant = [](const places&) {},
                  .exit_status = 255,
                  .err = "Skipping self.dat: it is the archive being unpacked\n",
                  .out = {{"self.dat", "archive"}},
                  .outside = {},
                  .modes = {}});
  // The same file under another spelling of its name, given another way.
  rows.push_back({.id = "the-archive-by-dot-slash",
                  .needs_posix = false,
                  .archive = "out/self.dat",
                  .argument = "../out/self.dat",
                  .entries = with_later_entries({{"./self.dat", first}}),
                  .plant = [](const places&) {},
                  .exit_status = 255,
                  .err = "Skipping ./self.dat: it is the archive being unpacked\n",
                  .out = {{"self.dat", "archive"}},
                  .outside = {},
                  .modes = {}});
  // A hard link is the archive under a name of its own.
  rows.push_back({.id = "the-archive-by-a-hard-link",
                  .needs_posix = false,
                  .archive = "archive.dat",
                  .argument = "../archive.dat",
                  .entries = with_later_entries({{"alias.dat", first}}),
                  .plant =
                      [](const places& p) {
                        fs::create_hard_link(p.work / "archive.dat", p.out / "alias.dat");
                      },
                  .exit_status = 255,
                  .err = "Skipping alias.dat: it is the archive being unpacked\n",
                  .out = {{"alias.dat", "archive"}},
                  .outside = {},
                  .modes = {}});
  // A link that leads to the archive: replacing it would lose nothing, but
  // the user's link is kept and told of, as for the archive itself.
  rows.push_back(
      {.id = "symlink-to-the-archive",
       .needs_posix = true,
       .archive = "archive.dat",
       .argument = "../archive.dat",
       .entries = with_later_entries({{"link.dat", first}}),
       .plant = [](const places& p) { fs::create_symlink("../archive.dat", p.out / "link.dat"); },
       .exit_status = 255,
       .err = "Skipping link.dat: it is the archive being unpacked\n",
       .out = {{"link.dat", "link to ../archive.dat"}},
       .outside = {},
       .modes = {}});
  // A converted texture named like the archive: the container is written,
  // its texture is not.
  rows.push_back({.id = "a-texture-named-like-the-archive",
                  .needs_posix = false,
                  .archive = "out/pic.dds",
                  .argument = "pic.dds",
                  .entries = with_later_entries({{"pic.phyre", dxt1}}),
                  .plant = [](const places&) {},
                  .exit_status = 255,
                  .err = "Skipping texture of pic.phyre: it is the archive being unpacked\n",
                  .out = {{"pic.dds", "archive"}, {"pic.phyre", file(dxt1)}},
                  .outside = {},
                  .modes = {}});
  // A container named like the archive: its own file is skipped, its
  // texture, made from the bytes read, is still written.
  rows.push_back(
      {.id = "a-container-named-like-the-archive",
       .needs_posix = false,
       .archive = "out/tex.phyre",
       .argument = "tex.phyre",
       .entries = with_later_entries({{"tex.phyre", dxt5}}),
       .plant = [](const places&) {},
       .exit_status = 255,
       .err = "Skipping tex.phyre: it is the archive being unpacked\n",
       .out = {{"tex.phyre", "archive"}, {"tex.dds", file(texture_alone(dxt5, "alone.dds"))}},
       .outside = {},
       .modes = {}});
  return rows;
}

void run_case(const existing_case& c, const std::vector<int>& processors) {
  temp_folder work;
  const places p{work.path(), work.path() / "out", work.path() / "outside"};
  fs::create_directory(p.out);
  fs::create_directory(p.outside);
  const bytes archive = build_archive(c.entries);
  write_file(p.work / c.archive, archive);
  c.plant(p);
  // A reader holds every FIFO open, so that a run that writes through one
  // fails the row instead of waiting for ever.
  std::vector<int> readers;
  for (const fs::directory_entry& entry : fs::directory_iterator(p.out)) {
    if (entry.is_fifo()) readers.push_back(open(entry.path().c_str(), O_RDONLY | O_NONBLOCK));
  }

  const run_result r =
      run_program({program_under_test(), c.argument}, p.out, run_options{0, 0, processors, false});
  for (int reader : readers) close(reader);

  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, c.exit_status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(p.work / c.archive), archive) << "the archive changed";

  folder_state out = state_of(p.out);
  expect_later_entries(out);
  for (int i = 0; i < later_entries; ++i) out.erase(numbered_name("e", i) + ".txt");
  folder_state expected_out = c.out;
  for (auto& [name, what] : expected_out) {
    if (what == "archive") what = file(archive);
  }
  EXPECT_EQ(out, expected_out);
  EXPECT_EQ(state_of(p.outside), c.outside);
  for (const auto& [name, mode] : c.modes) {
    EXPECT_EQ(fs::status(p.out / name).permissions() & fs::perms::mask, mode) << name;
  }
}

TEST(ExistingFiles, WhatStandsAtAnEntrysNameOnOneAndOnAllProcessors) {
  for (const existing_case& c : existing_cases()) {
    SCOPED_TRACE(c.id);
    if (c.needs_posix && testing_windows_program()) {
      std::printf(
          "[  SKIPPED ] %s: the row plants what only a POSIX system has, and the "
          "Windows runtime opens it its own way\n",
          c.id);
      continue;
    }
    {
      SCOPED_TRACE("one processor");
      run_case(c, {0});
    }
    {
      SCOPED_TRACE("all processors");
      run_case(c, all_processors());
    }
  }
}

// An entry named like the archive whose stream only a lenient inflater
// reads to its end: the fast path's reading is given up for zlib's, with
// its warning, and the file, whichever bytes it would hold, is skipped and
// told of once.
TEST(ExistingFiles, AnEntryReadTwiceOverTheArchiveIsToldOfOnce) {
  bytes tail = name_record("self.dat");
  const std::uint64_t data_at = tail_offset(1) + tail.size();
  bytes before(100000);
  for (std::size_t i = 0; i < before.size(); ++i) {
    before[i] = static_cast<std::uint8_t>(i * 31 + 7);
  }
  const bytes stream = zlib_stream_zlib_refuses(before);
  append(tail, stream);
  const bytes archive = encode_archive(
      1, {{data_at, 1, static_cast<std::uint32_t>(stream.size()), 0, tail_offset(1)}}, tail);
  std::vector<run_result> runs;
  for (const std::vector<int>& processors : {std::vector<int>{0}, all_processors()}) {
    temp_folder work;
    write_file(work.path() / "self.dat", archive);
    runs.push_back(run_program({program_under_test(), "self.dat"}, work.path(),
                               run_options{0, 0, processors, false}));
    EXPECT_EQ(read_file(work.path() / "self.dat"), archive) << "the archive changed";
    const run_result& r = runs.back();
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err,
              "self.dat: compressed data damaged or incomplete\n"
              "Skipping self.dat: it is the archive being unpacked\n");
  }
}

// A device with an entry's name is replaced, not written to: its bytes
// would vanish (here into a null device). Making a device node needs root.
TEST(ExistingFiles, ADeviceAtAnEntrysNameIsReplaced) {
  if (testing_windows_program()) GTEST_SKIP() << "device nodes are a POSIX system's";
  temp_folder work;
  const fs::path out = work.path() / "out";
  fs::create_directory(out);
  if (mknod((out / "first.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "a device node cannot be made here (" << std::strerror(errno)
                 << "); it needs root";
  }
  write_file(work.path() / "archive.dat", build_archive({{"first.txt", to_bytes("first\n")}}));
  const run_result r = run_program({program_under_test(), "../archive.dat"}, out);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(state_of(out), (folder_state{{"first.txt", "file first\n"}}));
}

// An archive the run may not write is still the archive: whether a name
// reaches it is decided before anything is opened for writing. Opened for
// writing first, it ended the run with "Could not open in.dat (Permission
// denied)" or "(Read-only file system)", and the last entry was never
// written. Each row's entry, or its container's texture, is named like the
// archive.
TEST(ExistingFiles, AnArchiveTheRunMayNotWriteIsStillSkipped) {
  struct read_only_case {
    const char* id;
    bool as_nobody;       // run as user nobody on an archive of mode 0444; else a read-only mount
    const char* archive;  // as the program is given it, from out
    std::vector<entry_layout> entries;
    std::string err;
  };
  const std::vector<read_only_case> rows = {
      {"mode 0444 as another user",
       true,
       "in.dat",
       {{"in.dat", to_bytes("first\n")}},
       "Skipping in.dat: it is the archive being unpacked\n"},
      {"a texture, mode 0444 as another user",
       true,
       "pic.dds",
       {{"pic.phyre", dxt_container("DXT1")}},
       "Skipping texture of pic.phyre: it is the archive being unpacked\n"},
      {"a read-only mount through a folder link",
       false,
       "ro/in.dat",
       {{"ro/in.dat", to_bytes("first\n")}},
       "Skipping ro/in.dat: it is the archive being unpacked\n"},
  };
  for (const read_only_case& row : rows) {
    SCOPED_TRACE(row.id);
    if (row.as_nobody && !program_launcher().empty()) {
      std::printf("[  SKIPPED ] %s: Wine's prefix is not another user's\n", row.id);
      continue;
    }
    if (geteuid() != 0) {
      std::printf("[  SKIPPED ] %s: needs root, to run as nobody or to mount\n", row.id);
      continue;
    }
    for (const std::vector<int>& processors : {std::vector<int>{0}, all_processors()}) {
      temp_folder work;
      const fs::path out = work.path() / "out";
      fs::create_directory(out);
      std::vector<entry_layout> entries = row.entries;
      entries.push_back({"after.txt", to_bytes("the last entry\n")});
      const bytes archive = build_archive(entries);
      fs::path archive_file = out / row.archive;
      std::vector<std::string> argv = {program_under_test(), row.archive};
      bool mounted = false;
      if (row.as_nobody) {
        write_file(archive_file, archive);
        fs::permissions(archive_file, fs::perms(0444));
        fs::permissions(work.path(), fs::perms(0777));
        fs::permissions(out, fs::perms(0777));
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
      } else {
        fs::create_directory(work.path() / "ro-source");
        fs::create_directory(work.path() / "ro-mount");
        write_file(work.path() / "ro-source" / "in.dat", archive);
        fs::create_directory_symlink("../ro-mount", out / "ro");
        const std::string source = (work.path() / "ro-source").string();
        const std::string target = (work.path() / "ro-mount").string();
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
          umount2(target.c_str(), MNT_DETACH);
          std::printf("[  SKIPPED ] %s: a read-only bind mount cannot be made here (%s)\n", row.id,
                      std::strerror(errno));
          break;
        }
        mounted = true;
      }
      const run_result r = run_program(argv, out, run_options{0, 0, processors, false});
      if (mounted) umount2((work.path() / "ro-mount").c_str(), MNT_DETACH);
      EXPECT_EQ(r.exit_status, 255);
      EXPECT_EQ(r.err, row.err);
      EXPECT_EQ(r.files.count("after.txt"), 1u) << "the run went on";
      EXPECT_EQ(read_file(mounted ? work.path() / "ro-source" / "in.dat" : archive_file), archive);
    }
  }
}

}  // namespace
