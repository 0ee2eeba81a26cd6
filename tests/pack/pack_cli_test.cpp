// dunmarrow-pack against dunmarrow: what it packs unpacks into the same
// files, laid out like an original it keeps every byte the reader does not
// interpret, the same tree gives the same archive on any processor count,
// and a run that fails leaves the old archive as it was and nothing beside it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "example_archive.h"
#include "full_disk.h"
#include "mixed_archive.h"
#include "names/byte_order.h"
#include "numbered_name.h"
#include "packer_runs.h"
#include "program_runner.h"
#include "sanitizer_build.h"
#include "test_noise.h"

namespace fs = std::filesystem;

namespace {

// One table record with its name record, as the archive holds them.
struct stored_entry {
  archive_entry fields;
  bytes record;  // the 32 table bytes
  bytes name;    // the name record's name_length bytes
};

std::vector<stored_entry> entries_of(const bytes& archive) {
  std::vector<stored_entry> entries;
  const std::uint32_t count = parse_archive_header(archive.data()).entry_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = archive.data() + archive_header_size + i * archive_entry_size;
    stored_entry entry;
    entry.fields = parse_archive_entry(record);
    entry.record.assign(record, record + archive_entry_size);
    const std::uint32_t length = load_le32(archive.data() + entry.fields.name_offset);
    const std::uint8_t* name = archive.data() + entry.fields.name_offset + name_length_size;
    entry.name.assign(name, name + length);
    entries.push_back(entry);
  }
  return entries;
}

// The folders the example archive's entries lie in.
const std::vector<std::string> example_folders = {"data", "tex"};

// The mixed archive with every byte the reader ignores set, and the
// compressed flags of its compressed entries set to values other than 1,
// so that a copy that loses any of them shows.
bytes marked_mixed_archive() {
  bytes archive = build_archive(mixed_entries());
  for (std::size_t i = 0; i < header_unused_size; ++i)
    archive[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::uint32_t count = parse_archive_header(archive.data()).entry_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* record = archive.data() + archive_header_size + i * archive_entry_size;
    store_le32(record + entry_unused_offset, 0xC0DE0000u + i);
    if (load_le64(record + 8) != 0) store_le64(record + 8, (std::uint64_t{i} + 1) << 32);
  }
  return archive;
}

// A name of exactly length bytes made of folders of 200 bytes and a file.
std::string long_name(std::size_t length, std::vector<std::string>* folders) {
  std::string name;
  while (length - name.size() > 201) {
    name += std::string(199, 'd') + static_cast<char>('0' + folders->size());
    folders->push_back(name);
    name += '/';
  }
  name += std::string(length - name.size(), 'f');
  return name;
}

struct round_trip_case {
  const char* what;
  std::function<bytes(const fs::path& folder)> archive;
  std::vector<std::string> folders;
  bool on_windows =
      true;  // false: Windows cannot hold these names (its code page, its path length)
};

// Every tree the unpack suites make, packed and unpacked again, is the
// same files byte for byte, and the unpack of the new archive says nothing.
TEST(Pack, RoundTripsEveryUnpackedTree) {
  std::vector<std::string> long_folders;
  const std::string longest = long_name(max_name_length, &long_folders);
  const std::vector<round_trip_case> cases = {
      {"the mixed archive: textures, damaged and cut entries, a texture's name taken later",
       [](const fs::path&) { return build_archive(mixed_entries()); },
       {"sub"}},
      {"the example archive",
       [](const fs::path& folder) { return read_file(example_archive(folder)); }, example_folders},
      {"Shift-JIS names, one with a backslash as its second byte",
       [](const fs::path&) {
         return build_archive(
             {{"\x83\x65\x83\x58\x83\x67.txt", to_bytes("test\n"), packing::zlib},
              {"\x95\x5c.txt", to_bytes("table\n")},
              {"\x8a\xbf\x8e\x9a/\x83\x74\x83\x40\x83\x43\x83\x8b", to_bytes("file\n")}});
       },
       {"\x8a\xbf\x8e\x9a"},
       false},
      {"a name of 1,024 bytes",
       [&](const fs::path&) {
         return build_archive({{longest, to_bytes("deep\n"), packing::zlib}});
       },
       long_folders, false},
      {"empty files, stored and compressed",
       [](const fs::path&) {
         return build_archive(
             {{"empty.bin", {}}, {"empty.z", {}, packing::zlib}, {"one", to_bytes("1")}});
       },
       {}},
      {"a 21 MiB file, which is stored",
       [](const fs::path&) {
         return build_archive({{"big.bin", noise_bytes(21 << 20, 5)}});
       },
       {}},
  };
  for (const round_trip_case& test : cases) {
    SCOPED_TRACE(test.what);
    if (testing_windows_program() && !test.on_windows) continue;
    temp_folder folder;
    write_file(folder.path() / "original.dat", test.archive(folder.path()));
    const run_result first =
        unpack(folder.path() / "original.dat", folder.path() / "tree", test.folders);
    ASSERT_FALSE(first.files.empty());
    const run_result packed = pack({"../new.dat", "."}, folder.path() / "tree");
    EXPECT_EQ(packed.exit_status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const run_result again =
        unpack(folder.path() / "new.dat", folder.path() / "again", test.folders);
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.files, first.files);
  }
}

// Laid out like the original, the new archive has the original's entries
// in its order, with its name records, flags and uninterpreted bytes; only
// offsets and stored lengths are its own.
TEST(Pack, LikeKeepsEveryByteTheReaderDoesNotInterpret) {
  struct original_case {
    const char* what;
    std::function<bytes(const fs::path&)> make;
    std::string err;  // what the packer says of the original's entries
  };
  const std::vector<original_case> originals = {
      {"the example archive",
       [](const fs::path& folder) { return read_file(example_archive(folder)); }, ""},
      {"the mixed archive, marked", [](const fs::path&) { return marked_mixed_archive(); },
       "big.bin: entry 64 of ../game.dat inflates to more than 20971520 bytes there; the file is "
       "packed as it stands\n"},
      {"a name with a NUL inside, and flags of every kind",
       [](const fs::path&) {
         const bytes data = to_bytes("the whole name travels\n");
         const bytes stream = compress_bytes(data, packing::zlib);
         bytes tail = name_record(std::string("kept.txt\0hidden part", 20));
         const std::uint64_t data_at = tail_offset(2) + tail.size();
         append(tail, stream);
         const bytes second = name_record("plain.txt");
         const std::uint64_t second_at = tail_offset(2) + tail.size();
         append(tail, second);
         append(tail, data);
         return encode_archive(
             2,
             {{data_at, 0x8000000000000000ull, static_cast<std::uint32_t>(stream.size()),
               0x01020304, tail_offset(2)},
              {second_at + second.size(), 0, static_cast<std::uint32_t>(data.size()), 0xFFFFFFFF,
               second_at}},
             tail, 0x5A);
       },
       ""},
  };
  for (const auto& [what, make, said] : originals) {
    SCOPED_TRACE(what);
    temp_folder folder;
    const bytes original = make(folder.path());
    write_file(folder.path() / "game.dat", original);
    const run_result first =
        unpack(folder.path() / "game.dat", folder.path() / "tree", {"sub", "data", "tex"});
    const run_result packed =
        pack({"--like", "../game.dat", "../new.dat", "."}, folder.path() / "tree");
    EXPECT_EQ(packed.exit_status, said.empty() ? 0 : 255) << packed.err;
    EXPECT_EQ(packed.err, said);

    const bytes made = read_file(folder.path() / "new.dat");
    ASSERT_GE(made.size(), archive_header_size);
    EXPECT_EQ(bytes(made.begin(), made.begin() + archive_header_size),
              bytes(original.begin(), original.begin() + archive_header_size));
    const std::vector<stored_entry> want = entries_of(original);
    const std::vector<stored_entry> got = entries_of(made);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(numbered_name("entry ", i));
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].fields.compressed, want[i].fields.compressed);
      EXPECT_EQ(bytes(got[i].record.begin() + 20, got[i].record.begin() + 24),
                bytes(want[i].record.begin() + 20, want[i].record.begin() + 24));
    }
    const run_result again =
        unpack(folder.path() / "new.dat", folder.path() / "again", {"sub", "data", "tex"});
    EXPECT_EQ(again.files, first.files);
  }
}

// The same tree gives the same archive, byte for byte, pinned to one
// processor and on all of them, run after run.
TEST(Pack, SameTreeGivesSameArchiveOnAnyProcessorCount) {
  temp_folder folder;
  write_file(folder.path() / "mixed.dat", build_archive(mixed_entries()));
  unpack(folder.path() / "mixed.dat", folder.path() / "tree", {"sub"});
  std::vector<bytes> archives;
  for (int round = 0; round < 2; ++round) {
    for (const std::vector<int>& processors : {std::vector<int>{0}, std::vector<int>{}}) {
      run_options options;
      options.processors = processors;
      const run_result packed =
          pack({"--level", "9", "../out.dat", "."}, folder.path() / "tree", options);
      ASSERT_EQ(packed.exit_status, 0) << packed.err;
      archives.push_back(read_file(folder.path() / "out.dat"));
    }
  }
  for (std::size_t i = 1; i < archives.size(); ++i)
    EXPECT_TRUE(archives[i] == archives[0]) << "run " << i;
}

// What a plain pack takes: stored names as given, below "." without "./",
// folders in byte order; the archive written into the folder being packed
// and the texture copies dunmarrow made left out; a copy that was edited
// kept, after its container, so that it still wins on the unpack.
TEST(Pack, PlainPackNamesAndLeavesOutCopiesAndItself) {
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  write_file(folder.path() / "example.dat", read_file(example_archive(folder.path())));
  unpack(folder.path() / "example.dat", tree, {"b", "b/c", "data", "tex"});
  write_file(tree / "b" / "z.txt", to_bytes("z"));
  write_file(tree / "b" / "c" / "y.txt", to_bytes("y"));
  write_file(tree / "b" / "a.txt", to_bytes("a"));
  write_file(tree / "tex" / "dxt5_checker.dds", to_bytes("an edited texture\n"));

  run_result packed = pack({"out.dat", "."}, tree);
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  packed = pack({"out.dat", "."}, tree);  // out.dat now stands in the folder
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  EXPECT_EQ(names_of(read_file(tree / "out.dat")),
            (std::vector<std::string>{"b/a.txt", "b/c/y.txt", "b/z.txt", "data/numbers.csv",
                                      "poem.txt", "readme.txt", "tex/argb8_linear.phyre",
                                      "tex/argb8_swizzled.phyre", "tex/dxt1_gradient.phyre",
                                      "tex/dxt5_checker.phyre", "tex/dxt5_checker.dds"}));
  const run_result again =
      unpack(tree / "out.dat", folder.path() / "again", {"b", "b/c", "data", "tex"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.files.at("tex/dxt5_checker.dds"), to_bytes("an edited texture\n"));

  packed = pack({"sub.dat", "./b//", "b/z.txt"}, tree);
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  EXPECT_EQ(names_of(read_file(tree / "sub.dat")),
            (std::vector<std::string>{"b/a.txt", "b/c/y.txt", "b/z.txt"}));
}

// A link, a FIFO and a socket are each one warning; the rest is packed and
// the status is -1.
TEST(Pack, WarnsForEachLinkFifoAndSocket) {
  if (testing_windows_program()) GTEST_SKIP() << "Windows has no FIFOs or sockets in folders";
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  fs::create_directories(tree / "d");
  write_file(tree / "d" / "file.txt", to_bytes("kept\n"));
  fs::create_symlink("file.txt", tree / "d" / "link");
  ASSERT_EQ(mkfifo((tree / "d" / "pipe").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (tree / "d" / "sock").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const run_result packed = pack({"../out.dat", "d"}, tree);
  close(sock);
  EXPECT_EQ(packed.exit_status, 255);
  EXPECT_EQ(packed.err,
            "Skipping d/link: a symbolic link is not packed\n"
            "Skipping d/pipe: a FIFO is not packed\n"
            "Skipping d/sock: a socket is not packed\n");
  EXPECT_EQ(names_of(read_file(folder.path() / "out.dat")), std::vector<std::string>{"d/file.txt"});
}

// Lines of a --like pack that packs all the same: a file that is no entry,
// a compressed entry above 20 MiB that must be stored.
TEST(Pack, LikeSaysWhatItLeftOutAndWhatItStored) {
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  write_file(folder.path() / "game.dat",
             build_archive({{"a.txt", to_bytes("a"), packing::zlib},
                            {"big.bin", bytes(100, 'b'), packing::zlib}}));
  unpack(folder.path() / "game.dat", tree, {});
  write_file(tree / "new1.txt", to_bytes("1"));
  write_file(tree / "new2.txt", to_bytes("2"));
  write_file(tree / "big.bin", noise_bytes((20 << 20) + 1, 3));
  const run_result packed = pack({"--like", "../game.dat", "../new.dat", "."}, tree);
  EXPECT_EQ(packed.exit_status, 255);
  EXPECT_EQ(packed.err,
            "big.bin: stored, not compressed: its 20971521 bytes are more than dunmarrow inflates "
            "(20971520)\n"
            "2 files are not entries of ../game.dat and were left out\n");
  const std::vector<stored_entry> entries = entries_of(read_file(folder.path() / "new.dat"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].fields.compressed, 0u);
  const run_result again = unpack(folder.path() / "new.dat", folder.path() / "again", {});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.files.at("big.bin"), noise_bytes((20 << 20) + 1, 3));
}

// The round trip as the README gives it, all in one folder: the original
// and the new archive stand in the folder being packed and are not packed,
// again and again.
TEST(Pack, LikeRoundTripInTheUnpackedFolder) {
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  fs::create_directories(tree);
  write_file(tree / "game.dat", read_file(example_archive(folder.path())));
  unpack(tree / "game.dat", tree, example_folders);
  write_file(tree / "poem.txt", to_bytes("an edited poem\n"));
  bytes first;
  for (int round = 0; round < 2; ++round) {
    const run_result packed = pack({"--like", "game.dat", "new.dat", "."}, tree);
    EXPECT_EQ(packed.exit_status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    if (round == 0) first = read_file(tree / "new.dat");
  }
  EXPECT_EQ(read_file(tree / "new.dat"), first);
  EXPECT_EQ(names_of(first), names_of(read_file(tree / "game.dat")));
  const run_result again = unpack(tree / "new.dat", folder.path() / "again", example_folders);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.files.at("poem.txt"), to_bytes("an edited poem\n"));
}

struct failure_case {
  const char* fault;
  std::function<void(const fs::path& tree)> setup;
  std::vector<std::string> arguments;  // run in tree; the old archive is ../old.dat
  std::string line;
};

// Every run that fails prints its one line, leaves the old archive intact
// and leaves nothing new beside it.
TEST(Pack, FailedRunLeavesOldArchiveAndNothingElse) {
  std::vector<std::string> deep;
  const std::string too_long = long_name(max_name_length + 1, &deep);
  const bytes original =
      build_archive({{"here.txt", to_bytes("here")}, {"gone.txt", to_bytes("gone")}});
  const std::vector<failure_case> cases = {
      {"a PATH that is missing",
       nullptr,
       {"../old.dat", "here.txt", "missing.txt"},
       "Could not open missing.txt (No such file or directory)\n"},
      {"a PATH with a .. component",
       nullptr,
       {"../old.dat", "sub/../../x"},
       "Refusing sub/../../x: path leaves the current directory (give a path inside it, or cd "
       "there and pack .)\n"},
      {"a name of 1,025 bytes",
       [&](const fs::path& tree) {
         for (const std::string& folder : deep) fs::create_directories(tree / folder);
         write_file(tree / too_long, to_bytes("x"));
       },
       {"../old.dat", "."},
       // Windows cannot reach a path this long to walk it.
       testing_windows_program()
           ? ""
           : "Refusing " + too_long + ": name of 1025 bytes is longer than 1024\n"},
      {"a --like entry whose file is missing",
       [&](const fs::path& tree) { write_file(tree / "../game.dat", original); },
       {"--like", "../game.dat", "../old.dat", "."},
       "Could not open gone.txt (No such file or directory)\n"},
      {"the output named as the original",
       nullptr,
       {"--like", "../old.dat", "../old.dat", "."},
       "Refusing ../old.dat: it is the original archive, which stays as it is\n"},
      {"an original that is a FIFO, which must not be waited on",
       [](const fs::path& tree) { mkfifo((tree / "../fifo.dat").c_str(), 0600); },
       {"--like", "../fifo.dat", "../old.dat", "."},
       testing_windows_program() ? "" : "Could not read ../fifo.dat (Illegal seek)\n"},
      {"a level out of range",
       nullptr,
       {"--level", "10", "../old.dat", "."},
       "--level needs a number from 0 to 9, not 10\n"},
      // A control byte in an argument could rewrite the terminal's line.
      {"a level with a control byte",
       nullptr,
       {"--level=1\r\033[2K", "../old.dat", "."},
       "--level needs a number from 0 to 9, not 1\\r\\033[2K\n"},
      {"an unreadable file (not as root, who reads everything)",
       [](const fs::path& tree) {
         write_file(tree / "secret.txt", to_bytes("s"));
         fs::permissions(tree / "secret.txt", fs::perms::none);
       },
       {"../old.dat", "."},
       geteuid() == 0 ? "" : "Could not open secret.txt (Permission denied)\n"},
  };
  for (const failure_case& test : cases) {
    SCOPED_TRACE(test.fault);
    temp_folder folder;
    const fs::path tree = folder.path() / "tree";
    fs::create_directories(tree);
    write_file(tree / "here.txt", to_bytes("here"));
    const bytes old_archive = to_bytes("the old archive, which must stay");
    write_file(folder.path() / "old.dat", old_archive);
    if (test.setup) test.setup(tree);
    if (test.line.empty()) continue;  // the fault cannot be made here
    const auto before = fs::directory_iterator(folder.path());
    const std::size_t items_before = std::distance(fs::begin(before), fs::end(before));
    const run_result packed = pack(test.arguments, tree);
    EXPECT_EQ(packed.exit_status, 255);
    EXPECT_EQ(packed.err, test.line);
    EXPECT_EQ(read_file(folder.path() / "old.dat"), old_archive);
    const auto after = fs::directory_iterator(folder.path());
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::begin(after), fs::end(after))),
              items_before);
  }
}

// What a PATH as typed is stored as, or why it is refused. The tree is
// packed from inside it, beside a folder whose name begins like its own.
TEST(Pack, PathsAsTyped) {
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  fs::create_directories(tree / "sub");
  fs::create_directories(folder.path() / "tree-other");
  write_file(tree / "here.txt", to_bytes("here"));
  write_file(tree / "sub" / "inner.txt", to_bytes("inner"));
  write_file(folder.path() / "tree-other" / "x.txt", to_bytes("beside"));
  const bool windows = testing_windows_program();
  if (!windows) {
    fs::create_directory_symlink(tree, folder.path() / "to-tree");
  }
  // The path as the program's platform spells it absolutely: Wine's Z:
  // is the root of the file system.
  const auto absolute = [&](const fs::path& path) {
    if (!windows) return path.string();
    std::string spelled = "Z:" + path.string();
    for (char& c : spelled) c = c == '/' ? '\\' : c;
    return spelled;
  };
  const std::string refusal =
      ": path leaves the current directory (give a path inside it, or cd there and pack .)\n";
  struct path_case {
    const char* what;
    std::string path;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> names;  // stored, when the archive is written
    bool on_windows = true;          // false: the case needs a symbolic link
    bool inner_link = false;         // tree/itself, a link to ".", is there, with here.txt packed
  };
  const std::vector<path_case> cases = {
      // An unset variable must not pack the whole folder.
      {"an empty PATH", "", 255, "", "Could not open  (No such file or directory)\n", {}},
      // The first thing many type, refused once with a false line.
      {"an absolute PATH inside",
       absolute(tree / "sub"),
       0,
       "Storing " + absolute(tree / "sub") + " as sub\n",
       "",
       {"sub/inner.txt"}},
      {"the folder itself, absolutely",
       absolute(tree),
       0,
       "Storing " + absolute(tree) + " as .\n",
       "",
       {"here.txt", "sub/inner.txt"}},
      // A judge by string prefix would take tree-other for inside tree.
      {"an absolute PATH outside, named like the folder",
       absolute(folder.path() / "tree-other"),
       255,
       "",
       "Refusing " + absolute(folder.path() / "tree-other") + refusal,
       {}},
      {"..", "..", 255, "", "Refusing .." + refusal, {}},
      // The folders are judged by where the file system takes them.
      {"an absolute PATH through a link to the folder",
       (folder.path() / "to-tree" / "sub").string(),
       0,
       "Storing " + (folder.path() / "to-tree" / "sub").string() + " as sub\n",
       "",
       {"sub/inner.txt"},
       false},
      {"a link to the folder, absolutely",
       (folder.path() / "to-tree").string(),
       0,
       "Storing " + (folder.path() / "to-tree").string() + " as .\n",
       "",
       {"here.txt", "sub/inner.txt"},
       false},
      // A link inside is the link, however it is spelled, never followed.
      {"a link inside to the folder",
       (tree / "itself").string(),
       255,
       "Storing " + (tree / "itself").string() + " as itself\n",
       "Skipping itself: a symbolic link is not packed\n",
       {"here.txt"},
       false,
       true},
  };
  for (const path_case& test : cases) {
    SCOPED_TRACE(test.what);
    if (windows && !test.on_windows) continue;
    const bytes old_archive = to_bytes("the old archive");
    write_file(folder.path() / "old.dat", old_archive);
    std::vector<std::string> arguments{"../old.dat", test.path};
    if (test.inner_link) {
      fs::create_directory_symlink(".", tree / "itself");
      arguments.push_back("here.txt");
    }
    const run_result packed = pack(arguments, tree);
    if (test.inner_link) fs::remove(tree / "itself");
    EXPECT_EQ(packed.exit_status, test.status);
    EXPECT_EQ(packed.out, test.out);
    EXPECT_EQ(packed.err, test.err);
    const bytes now = read_file(folder.path() / "old.dat");
    if (test.names.empty()) {
      EXPECT_EQ(now, old_archive);
    } else {
      EXPECT_EQ(names_of(now), test.names);
    }
  }
}

// A disk that fills up while the archive is written: the line names the
// archive, and the old one stays as it was with nothing beside it.
TEST(Pack, FullDiskLeavesOldArchive) {
  full_disk disk(64);
  SKIP_UNLESS_DISK_IS_READY(disk);
  temp_folder folder;
  write_file(folder.path() / "noise.bin", noise_bytes(1 << 20, 9));
  const fs::path old_archive = disk.folder() / "old.dat";
  write_file(old_archive, to_bytes("the old archive"));
  const run_result packed =
      pack({"--level", "0", old_archive.string(), "noise.bin"}, folder.path());
  EXPECT_EQ(packed.exit_status, 255);
  EXPECT_EQ(packed.err, "Could not write " + old_archive.string() + " (No space left on device)\n");
  EXPECT_EQ(read_file(old_archive), to_bytes("the old archive"));
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(disk.folder()))
    left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"old.dat"});
}

// A run ended from outside (Ctrl-C, a kill) while it writes removes the
// new file on its way out, and so does one the crash report ends (a fault
// signal stands in for a fault of its own); the old archive stays.
TEST(Pack, KilledRunLeavesOldArchiveAndNothingElse) {
  if (testing_windows_program())
    GTEST_SKIP() << "Windows ends a program without a signal it could catch";
  struct ending {
    int signal;
    bool crash_report;  // the crash report ends it, status 254 and its line
  };
  for (const ending test : {ending{SIGTERM, false}, ending{SIGSEGV, true}}) {
    SCOPED_TRACE(strsignal(test.signal));
    // A sanitizer's runtime takes the fault signals over.
    if (test.crash_report && (address_sanitizer || thread_sanitizer)) continue;
    temp_folder folder;
    const fs::path tree = folder.path() / "tree";
    fs::create_directories(tree);
    const bytes noise = noise_bytes(16 << 20, 4);
    for (int i = 0; i < 12; ++i) write_file(tree / (numbered_name("n", i) + ".bin"), noise);
    write_file(folder.path() / "old.dat", to_bytes("the old archive"));
    const fs::path errors = folder.path() / "errors.txt";
    const std::string packer = packer_under_test();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 2);
      if (chdir(tree.c_str()) == 0) {
        execl(packer.c_str(), packer.c_str(), "--level", "9", "../old.dat", ".",
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    const fs::path partial = folder.path() / "old.dat.partial";
    for (int wait = 0; wait < 20000 && !fs::exists(partial); ++wait) usleep(500);
    EXPECT_TRUE(fs::exists(partial)) << "the run never began its new file";
    kill(child, test.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (test.crash_report) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 254) << "status " << status;
      const bytes said = read_file(errors);
      EXPECT_EQ(
          std::string(said.begin(), said.end()).rfind("Unhandled exception 0xC0000005 at 0x", 0),
          0u);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == test.signal) << "status " << status;
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(read_file(folder.path() / "old.dat"), to_bytes("the old archive"));
  }
}

// Ctrl-C at any point of a run, the moment OUTPUT is renamed in place
// included: whatever the status, it tells what OUTPUT is. Status 0: the
// new archive; stopped by the signal: the old one; nothing left beside it.
// The points are the run's own file events, counted through inotify, so
// that no case depends on timing; a signal that comes too late for a run
// that has ended is a status 0 like any other.
TEST(Pack, StatusAfterASignalTellsWhatOutputIs) {
  if (testing_windows_program())
    GTEST_SKIP() << "Windows ends a program without a signal it could catch";
  temp_folder folder;
  const fs::path tree = folder.path() / "tree";
  fs::create_directories(tree);
  for (int i = 0; i < 6; ++i) {
    write_file(tree / (numbered_name("n", i) + ".bin"), noise_bytes(1 << 20, 10 + i));
  }
  const run_result reference = pack({"--level", "1", "../ref.dat", "."}, tree);
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  const bytes new_archive = read_file(folder.path() / "ref.dat");
  fs::remove(folder.path() / "ref.dat");
  const bytes old_archive = to_bytes("the old archive");
  const std::string packer = packer_under_test();

  // Runs the packer with SIGINT sent at its nth event in the folder of
  // OUTPUT, or at the rename of its staged file when nth is 0; gives the
  // wait status and the number of events seen.
  const auto run_signalled = [&](int nth, int* events) {
    write_file(folder.path() / "old.dat", old_archive);
    const int watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    inotify_add_watch(watch, folder.path().c_str(),
                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(tree.c_str()) == 0) {
        execl(packer.c_str(), packer.c_str(), "--level", "1", "../old.dat", ".",
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    *events = 0;
    bool sent = false;
    alignas(inotify_event) char buffer[16 * 1024];
    while (!sent) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 100) == 0) {
        // Quiet for a while: go on while the run is alive, stop once it
        // has ended (every event it made is read by then), leaving it to
        // be waited for.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0) {
          break;
        }
        continue;
      }
      const ssize_t got = read(watch, buffer, sizeof buffer);
      if (got <= 0) break;
      for (char* at = buffer; at < buffer + got && !sent;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        ++*events;
        if ((nth == 0 && (event->mask & IN_MOVED_TO)) || *events == nth) {
          kill(child, SIGINT);
          sent = true;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    close(watch);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  };

  int all_events = 0;
  run_signalled(-1, &all_events);  // never signalled: how many events a run makes
  ASSERT_GT(all_events, 2);
  std::vector<int> points;
  for (int step = 1; step <= 12; ++step) points.push_back(std::max(1, all_events * step / 12));
  for (int again = 0; again < 12; ++again) points.push_back(0);
  for (const int nth : points) {
    SCOPED_TRACE(nth == 0 ? std::string("at the rename") : "at event " + std::to_string(nth));
    int events = 0;
    const int status = run_signalled(nth, &events);
    const bytes now = read_file(folder.path() / "old.dat");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      EXPECT_TRUE(now == new_archive) << "status 0, but OUTPUT is not the new archive";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
      EXPECT_TRUE(now == old_archive) << "stopped, but OUTPUT is not the old archive";
    } else {
      ADD_FAILURE() << "status " << status;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "old.dat.partial"));
  }
}

TEST(Pack, HelpAndVersion) {
  temp_folder folder;
  const run_result help = pack({"--help"}, folder.path());
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("usage: dunmarrow-pack [--level N] [--like ORIGINAL.dat] "
                           "[--no-write-back] [--opaque] OUTPUT.dat PATH...\n",
                           0),
            0u);
  EXPECT_EQ(help.err, "");
  const run_result version = pack({"--version"}, folder.path());
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "dunmarrow-pack " DUNMARROW_VERSION "\n");
  EXPECT_TRUE(help.files.empty() && version.files.empty());
}

}  // namespace
