// The README against the programs: the lines it quotes are the ones they
// print, the recipe it gives is the one the lister's help gives, and the
// example archive it starts with unpacks as it says.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "example_archive.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
  const bytes contents = read_file(path);
  return std::string(contents.begin(), contents.end());
}

// TEXT between OPEN and CLOSE, appended in steps: GCC 12 at -O3 takes
// `"'" + text + "'"` for a copy onto itself and warns (-Wrestrict), falsely.
std::string enclosed(const std::string& open, const std::string& text, const std::string& close) {
  std::string joined = open;
  joined += text;
  joined += close;
  return joined;
}

std::string readme() { return text_of(fs::path(DUNMARROW_SOURCE_DIR) / "README.md"); }

// The README's prose with its lines joined, so that a quote split over two
// lines reads whole.
std::string readme_prose() {
  std::string text = readme();
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return std::regex_replace(text, std::regex(" +"), " ");
}

// A name as a line shows it, its control bytes escaped C style, back to
// its bytes.
std::string unescaped(const std::string& shown) {
  std::string name;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\' || i + 1 == shown.size()) {
      name += shown[i];
    } else if (shown[i + 1] == 'r' || shown[i + 1] == 'n' || shown[i + 1] == 't') {
      name += shown[i + 1] == 'r' ? '\r' : shown[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      const std::size_t digits = shown.find_first_not_of("01234567", i + 1) - (i + 1);
      name += static_cast<char>(
          std::stoi(shown.substr(i + 1, std::min<std::size_t>(digits, 3)), nullptr, 8));
      i += std::min<std::size_t>(digits, 3);
    }
  }
  return name;
}

// The README's example of a name with a control byte in a refusal: the
// program refuses that name, with that line. It once quoted a name the
// program writes ("x", CR, "../y" has no ".." component).
TEST(Readme, TheRefusedNameWithAControlByteIsRefusedAsQuoted) {
  const std::string prose = readme_prose();
  std::smatch quote;
  ASSERT_TRUE(std::regex_search(
      prose, quote,
      std::regex("\"(Skipping ([^\" ]*\\\\[rnt0-7][^\" ]*): path leaves the current directory)\"")))
      << "the README quotes no refused name with a control byte escaped";
  temp_folder work;
  write_file(work.path() / "game.dat", build_archive({{unescaped(quote[2]), to_bytes("1\n")}}));
  const run_result r = run_program({program_under_test(), "game.dat"}, work.path());
  EXPECT_EQ(r.err, quote[1].str() + "\n");
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.files.size(), 1u) << "the refused entry was written";
}

// The companions' lines for a mistake on their command line (a wrong
// argument count, an unknown option), as they print them, are in the
// README's tables, the option named OPTION there.
TEST(Readme, ListsTheCompanionsMistakesAsTheyPrintThem) {
  temp_folder work;
  const std::string text = readme();
  const std::vector<std::vector<std::string>> runs = {
      {lister_under_test()},
      {lister_under_test(), "one.dat", "two.dat"},
      {lister_under_test(), "-h", "one.dat"},
      {packer_under_test()},
      {packer_under_test(), "new.dat"},
      {packer_under_test(), "-h", "new.dat", "."},
  };
  for (const std::vector<std::string>& argv : runs) {
    SCOPED_TRACE(testing::PrintToString(argv));
    const run_result r = run_program(argv, work.path());
    EXPECT_EQ(r.exit_status, 255);
    int lines = 0;
    for (std::size_t start = 0, end; (end = r.err.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string line = r.err.substr(start, end - start);
      if (const std::size_t option = line.find("unknown option -h"); option != std::string::npos) {
        line.replace(option + 15, 2, "OPTION");
      }
      ++lines;
      EXPECT_NE(text.find(enclosed("`", line, "`")), std::string::npos)
          << "the README does not list " << line;
    }
    EXPECT_EQ(lines, 2) << r.err;
  }
}

// The commands that end the lister's help (xargs, or the command prompt's
// for /f in the Windows build) are the README's, line for line.
TEST(Readme, GivesTheFolderRecipeTheListersHelpGives) {
  temp_folder work;
  const run_result help = run_program({lister_under_test(), "--help"}, work.path());
  ASSERT_EQ(help.exit_status, 0);
  const std::string text = readme();
  const std::string last_paragraph = help.out.substr(help.out.rfind("\n\n") + 2);
  int commands = 0;
  for (std::size_t start = 0, end; (end = last_paragraph.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = last_paragraph.substr(start, end - start);
    if (line.rfind("  ", 0) != 0) continue;
    ++commands;
    EXPECT_NE(text.find("\n    " + line.substr(2) + "\n"), std::string::npos)
        << "the README does not give the help's command: " << line;
  }
  EXPECT_EQ(commands, 1) << help.out;
}

// The first archive a user tries: the example has folders, so that its
// unpack fails without them ("Could not open tex/..."), and the README's
// recipe before the unpack makes it work.
TEST(Readme, TheExampleArchiveUnpacksAfterTheFolderRecipe) {
  if (!program_launcher().empty()) GTEST_SKIP() << "the recipe is a POSIX shell's";
  temp_folder work;
  const fs::path archive = example_archive(work.path());
  fs::create_directory(work.path() / "bare");
  const run_result bare =
      run_program({program_under_test(), archive.string()}, work.path() / "bare");
  EXPECT_EQ(bare.exit_status, 255);
  ASSERT_FALSE(bare.err.empty());
  EXPECT_NE(readme_prose().find(enclosed("\"", bare.err.substr(0, bare.err.size() - 1), "\"")),
            std::string::npos)
      << "the README does not quote the line an unpack without the folders gives: " << bare.err;
  fs::create_directory(work.path() / "try");
  const run_result made = run_program(
      {"/bin/sh", "-c",
       enclosed("'", lister_under_test(), "' --folders -0 ../example.dat | xargs -0r mkdir -p --")},
      work.path() / "try");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const run_result unpacked =
      run_program({program_under_test(), "../example.dat"}, work.path() / "try");
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.err;
  EXPECT_EQ(unpacked.err, "");
  const run_result listed =
      run_program({lister_under_test(), "../example.dat"}, work.path() / "try");
  std::string files;
  for (const auto& [name, contents] : unpacked.files) files += name + "\n";
  std::vector<std::string> listed_sorted;
  for (std::size_t start = 0, end; (end = listed.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    listed_sorted.push_back(listed.out.substr(start, end - start));
  }
  std::sort(listed_sorted.begin(), listed_sorted.end());
  std::string expected;
  for (const std::string& path : listed_sorted) expected += path + "\n";
  EXPECT_EQ(files, expected);
}

// `dunmarrow-list example.dat | head`: the example's short list reaches the
// pipe whole before head stops reading, and the lister ends with the
// archive's status, as the README says (a long one ends with 255:
// standard_streams_cli_test.cpp).
TEST(Readme, TheExamplesListReadByHeadEndsWithTheArchivesStatus) {
  if (!program_launcher().empty()) GTEST_SKIP() << "the pipe is a POSIX shell's";
  temp_folder work;
  example_archive(work.path());
  const run_result r = run_program(
      {"/bin/bash", "-c", "set -o pipefail; '" + lister_under_test() + "' example.dat | head -n 1"},
      work.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "readme.txt\n");
}

}  // namespace
