// The companions' mistakes on their command line, worded one way, the GNU
// way: what is wrong, then the pointer to --help; status 255 and nothing
// on standard output, nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

const std::string list_usage = "usage: dunmarrow-list [-0] [--long] [--folders] <input.dat>\n";
const std::string pack_usage =
    "usage: dunmarrow-pack [--level N] [--like ORIGINAL.dat] [--no-write-back] [--opaque] "
    "OUTPUT.dat "
    "PATH...\n";
const std::string list_pointer = "Try 'dunmarrow-list --help' for more information.\n";
const std::string pack_pointer = "Try 'dunmarrow-pack --help' for more information.\n";

struct mistake_case {
  const char* what;
  bool lister;  // else the packer
  std::vector<std::string> arguments;
  std::string err;
};

TEST(CommandLineMistakes, WordedTheGnuWay) {
  const std::vector<mistake_case> cases = {
      // Each program once worded its own way, the lister listing its options.
      {"the lister, a short option",
       true,
       {"-h", "game.dat"},
       "dunmarrow-list: unknown option -h\n" + list_pointer},
      {"the packer, a short option",
       false,
       {"-h", "new.dat", "."},
       "dunmarrow-pack: unknown option -h\n" + pack_pointer},
      {"the packer, a long option",
       false,
       {"new.dat", "--fast", "."},
       "dunmarrow-pack: unknown option --fast\n" + pack_pointer},
      // A control byte in an argument could rewrite the terminal's line.
      {"the lister, an option with control bytes",
       true,
       {"--x\t\n", "game.dat"},
       "dunmarrow-list: unknown option --x\\t\\n\n" + list_pointer},
      {"the packer, an option with control bytes",
       false,
       {"--fast\t\n", "new.dat", "."},
       "dunmarrow-pack: unknown option --fast\\t\\n\n" + pack_pointer},
      // A bare usage line left the reader without a way on.
      {"the lister, no archive", true, {}, list_usage + list_pointer},
      {"the lister, options but no archive", true, {"--folders", "-0"}, list_usage + list_pointer},
      {"the packer, nothing", false, {}, pack_usage + pack_pointer},
      {"the packer, no PATH", false, {"new.dat"}, pack_usage + pack_pointer},
      {"the lister, two archives", true, {"one.dat", "two.dat"}, list_usage + list_pointer},
  };
  for (const mistake_case& test : cases) {
    SCOPED_TRACE(test.what);
    temp_folder work;
    std::vector<std::string> argv{test.lister ? lister_under_test() : packer_under_test()};
    argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
    const run_result run = run_program(argv, work.path());
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.err, test.err);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty());
  }
}

}  // namespace
