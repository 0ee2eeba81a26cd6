// Names in the lines the programs print: a control byte of a name is shown
// escaped, so that a name can neither rewrite the user's terminal nor make
// two lines of one; every other byte stays as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mixed_archive.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(NamesShown, ControlBytesAreEscapedInEveryLine) {
  struct row {
    const char* id;
    std::string archive_name;
    bytes archive;
    std::string unpack_err;  // the whole of dunmarrow's standard error
    std::string list_out;    // the whole of dunmarrow-list's list
    std::string list_err;
  };
  const std::vector<row> rows = {
      // "\r" and ESC [2K erased the warning on a terminal, leaving its end alone.
      {"a refused name", "game.dat",
       build_archive({{"x\r\033[2K/../y", to_bytes("1\n")}, {"ok\t\x95\x5c.txt", to_bytes("2\n")}}),
       "Skipping x\\r\\033[2K/../y: path leaves the current directory\n", "ok\\t\x95\x5c.txt\n",
       "Skipping x\\r\\033[2K/../y: path leaves the current directory\n"},
      // Its container goes into the folder "..phyre.", made for the row.
      {"a refused texture", "game.dat",
       build_archive({{"..phyre./x\t.phyre.y", dxt_container("DXT1", 8, 1)}}),
       "Skipping texture of ..phyre./x\\t.phyre.y: path leaves the current directory\n",
       "..phyre./x\\t.phyre.y\n",
       "Skipping texture of ..phyre./x\\t.phyre.y: path leaves the current directory\n"},
      // A newline made two lines of one.
      {"a missing folder", "game.dat", build_archive({{"nodir\n/f\x7f.txt", to_bytes("1\n")}}),
       "Could not open nodir\\n/f\\177.txt (No such file or directory)\n", "nodir\\n/f\\177.txt\n",
       ""},
      {"the archive itself", "self\x1b.dat", build_archive({{"self\x1b.dat", to_bytes("1\n")}}),
       "Skipping self\\033.dat: it is the archive being unpacked\n", "self\\033.dat\n", ""},
      {"the archive's own name", "short\r.dat", to_bytes("abc"),
       "short\\r.dat: not an archive: shorter than its 24-byte header\n", "",
       "short\\r.dat: not an archive: shorter than its 24-byte header\n"},
      {"an archive that is missing",
       "gone\t.dat",
       {},
       "Could not open gone\\t.dat (No such file or directory)\n",
       "",
       "Could not open gone\\t.dat (No such file or directory)\n"},
  };
  if (testing_windows_program()) GTEST_SKIP() << "Windows names hold no control bytes";
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    temp_folder work;
    fs::create_directory(work.path() / "..phyre.");
    if (!r.archive.empty()) write_file(work.path() / r.archive_name, r.archive);
    const run_result listed = run_program({lister_under_test(), r.archive_name}, work.path());
    EXPECT_EQ(listed.out, r.list_out);
    EXPECT_EQ(listed.err, r.list_err);
    const run_result unpacked = run_program({program_under_test(), r.archive_name}, work.path());
    EXPECT_EQ(unpacked.exit_status, 255);
    EXPECT_EQ(unpacked.err, r.unpack_err);
  }
}

}  // namespace
