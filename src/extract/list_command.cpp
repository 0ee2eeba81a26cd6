// dunmarrow-list's command line: its options, then the run in listing mode.
#include <cstdio>
#include <string_view>

#include "archive/command_line_mistakes.h"
#include "extract/extract.h"
#include "extract/folders_recipe.h"
#include "extract/list_output.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"

#ifndef DUNMARROW_VERSION
#error "the build names the version (DUNMARROW_VERSION)"
#endif

namespace {

// Printed at the top of the help and handed to the report of a wrong number of archives.
constexpr const char list_usage_line[] =
    "usage: dunmarrow-list [-0] [--long] [--folders] <input.dat>";

// Ends in an empty line, so that the recipe printed straight after it stands apart.
constexpr const char help_text[] =
    "Lists the paths that `dunmarrow <input.dat>` would write in the current\n"
    "folder, in the order it would write them, one a line; creates nothing.\n"
    "\n"
    "  -0, --null   end each path with a NUL byte instead of a newline, its\n"
    "               bytes as they are (a newline-ended path shows control\n"
    "               bytes escaped: \\n, \\r, \\t, \\033)\n"
    "  -l, --long   one line of fields per path: the size the unpack writes;\n"
    "               how the entry is held (stored, zlib, gzip; copy for a\n"
    "               converted texture) and its stored size; the texture's\n"
    "               kind and size (DXT1 256x256, ARGB8 64x64 swizzled); the\n"
    "               path; for a copy, the container it comes from. With -0\n"
    "               the fields end in tabs, the container before the path\n"
    "  --folders    list only the folders the unpack needs, each once,\n"
    "               parents before children (--long is then ignored)\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n";

}  // namespace

// Options may stand before or after the archive; "--" ends them, for an
// archive whose name begins with "-". "-" alone is a name.
int run_listing(int argc, char** argv) {
  list_options options;
  const char* archive = nullptr;
  int archives = 0;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The size test makes both "-" and an empty argument names. Once options_ended is set, even a
    // second "--" counts as a name.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      archive = argv[i];
      ++archives;
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-0" || argument == "--null") {
      options.null_ended = true;
    } else if (argument == "-l" || argument == "--long") {
      options.long_form = true;
    } else if (argument == "--folders") {
      options.folders_only = true;
    } else if (argument == "--help") {
      // Acts at once: arguments after it are not looked at, while an unknown option before it has
      // already ended the run. The recipe is passed as an argument, not as part of the format,
      // because its Windows text holds %d.
      std::printf("%s\n\n%s%s", list_usage_line, help_text, make_folders_recipe());
      return status_ok;
    } else if (argument == "--version") {
      std::printf("dunmarrow-list %s\n", DUNMARROW_VERSION);
      return status_ok;
    } else {
      // Options are matched whole, so "-0l" ends up here rather than standing for -0 and -l.
      return report_unknown_option("dunmarrow-list", argument);
    }
  }
  // A later name overwrites an earlier one, so the pointer is good only when the count is exactly
  // 1: "a.dat -0 b.dat" leaves archives at 2 and never reaches list_archive, nor does a line
  // without a name, where archive is still null.
  if (archives != 1) return report_usage_mistake("dunmarrow-list", list_usage_line);
  return list_archive(archive, options);
}
