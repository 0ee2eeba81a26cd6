// The programs' bash completion (packaging/bash-completion/), loaded in a
// bash with bash-completion, as the installed package has it loaded:
// what a Tab offers after a few command lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const fs::path bash_completion = "/usr/share/bash-completion/bash_completion";

// What bash completes for words (the command first, the word being
// completed last) in folder: the offers, sorted, one a line.
std::string offers(const std::vector<std::string>& words, const fs::path& folder) {
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  // The line as typed: bash splits "--like=x" into three words at "=".
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool joined = i == 0 || words[i] == "=" || words[i - 1] == "=";
    line += (joined ? "" : " ") + words[i];
  }
  const std::string script =
      "source " + bash_completion.string() +
      " && source " DUNMARROW_SOURCE_DIR "/packaging/bash-completion/" + words[0] +
      " && COMP_WORDS=(" + array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
      " && COMP_LINE='" + line + "' && COMP_POINT=${#COMP_LINE} && $(complete -p " + words[0] +
      " | sed 's/.*-F \\([^ ]*\\) .*/\\1/') " + words[0] +
      " && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
  const run_result run = run_program({"/bin/bash", "-c", script}, folder);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

struct completion_case {
  const char* what;
  std::vector<std::string> words;
  std::string offered;
};

TEST(BashCompletion, CompletesTheProgramsOptionsAndArchives) {
  if (!fs::exists(bash_completion)) GTEST_SKIP() << "bash-completion is not installed";
  temp_folder folder;
  write_file(folder.path() / "game.dat", to_bytes("x"));
  write_file(folder.path() / "poem.txt", to_bytes("x"));
  fs::create_directory(folder.path() / "tex");
  const std::vector<completion_case> cases = {
      // The unpacker's one argument is an archive; a folder may lead to one.
      {"dunmarrow, its archive", {"dunmarrow", ""}, "game.dat\ntex\n"},
      // It takes no options: a dash offers none.
      {"dunmarrow, no options", {"dunmarrow", "--"}, "\n"},
      {"dunmarrow-list, its options",
       {"dunmarrow-list", "-"},
       "--\n--folders\n--help\n--long\n--null\n--version\n-0\n-l\n"},
      {"dunmarrow-list, one option", {"dunmarrow-list", "--fo"}, "--folders\n"},
      {"dunmarrow-list, its archive", {"dunmarrow-list", "--long", ""}, "game.dat\ntex\n"},
      {"dunmarrow-pack, its options",
       {"dunmarrow-pack", "--"},
       "--\n--help\n--level\n--like\n--no-write-back\n--version\n"},
      {"dunmarrow-pack, --like an archive", {"dunmarrow-pack", "--like", ""}, "game.dat\ntex\n"},
      {"dunmarrow-pack, --like=", {"dunmarrow-pack", "--like", "=", ""}, "game.dat\ntex\n"},
      {"dunmarrow-pack, a level", {"dunmarrow-pack", "--level", "7"}, "7\n"},
      // The PATHs are any files and folders.
      {"dunmarrow-pack, its PATHs", {"dunmarrow-pack", "new.dat", "p"}, "poem.txt\n"},
  };
  for (const completion_case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(offers(test.words, folder.path()), test.offered);
  }
}

}  // namespace
