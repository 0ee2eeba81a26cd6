/*
 * Turns argv into a pack_request in one pass, and holds the usage and help texts that the run
 * prints. Options write straight into the request as they are met, while other arguments are
 * gathered in a list and split into the output and the paths only after the loop, so options may
 * stand between them. The request must come in with its defaults, since an option not given leaves
 * its field alone. A mistake returns at once and leaves the request half filled, so its fields
 * count only when status_ok comes back.
 */
#include "pack/pack_command_line.h"

#include <string_view>

#include "archive/command_line_mistakes.h"
#include "names/printable_name.h"
#include "pack/zlib_compressor.h"
#include "run_end/run_report.h"

const char* const pack_usage_line =
    "usage: dunmarrow-pack [--level N] [--like ORIGINAL.dat] [--no-write-back] [--opaque] "
    "OUTPUT.dat PATH...";

const char* const pack_help_text =
    "Packs files and folders into a .dat archive that dunmarrow unpacks.\n"
    "\n"
    "  --level N             compress at zlib level N, 0 (store) to 9; default 6\n"
    "  --like ORIGINAL.dat   the entries of ORIGINAL.dat, in its order, each from\n"
    "                        the file at its name (an entry named again later:\n"
    "                        its stored bytes); kept: header bytes 0-19, name\n"
    "                        records, flags, entry bytes 20-23, the alignment of\n"
    "                        entry data (up to 64 KiB) and the bytes after the\n"
    "                        last entry's data; not kept: gzip streams (zlib\n"
    "                        then), data or names shared by entries (once each)\n"
    "  --no-write-back       leave edited texture copies (.dds, .bmp) out of their\n"
    "                        containers: packed as files of their own, or, with\n"
    "                        --like, left out with a line\n"
    "  --opaque              a picture without alpha, or opaque throughout, makes\n"
    "                        its texture opaque (else it keeps the container's)\n"
    "  --help                print this help\n"
    "  --version             print the version\n"
    "\n"
    "Each PATH is a file or a folder (walked in byte order of the names), stored\n"
    "under its path as given. An absolute PATH inside the current folder is\n"
    "stored under its path below it, with a line that says so; a PATH outside it\n"
    "is refused: give a path inside it, or cd there and pack \".\".\n"
    "OUTPUT.dat is replaced only once it is complete.\n"
    "A .dds or .bmp copy that dunmarrow wrote beside a texture container, edited\n"
    "and saved as PNG, bitmap or DDS under that name, or exported as BASE.png\n"
    "beside it, goes back into the container, in its format: DXT blocks encoded\n"
    "where pixels changed, the largest mipmap level, same width and height; one\n"
    "it cannot put back is refused before anything is written.\n"
    "Exit status: 0 when every file was packed, 255 after any line on standard\n"
    "error.\n";

namespace {

// Takes exactly one digit, so an empty text, "10", "06" and "+6" are all refused. The size is
// tested first because text[0] is read next. On failure the level keeps its earlier value.
bool read_level(std::string_view text, int* level) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + max_pack_level) return false;
  *level = text[0] - '0';
  return true;
}

}  // namespace

int read_pack_command_line(int argc, char** argv, pack_request* request) {
  std::vector<std::string> positional;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" and an empty argument are shorter than two characters and so count as positional.
    // After "--" everything does, which is how a path that begins with a dash can be given.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      positional.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "--version") {
      // The action leaves pack at the first of the two, so a later one changes nothing. The loop
      // still reads on: a bad option after --help ends the run with its own line.
      if (request->action == pack_action::pack) {
        request->action = argument == "--help" ? pack_action::help : pack_action::version;
      }
    } else if (argument == "--no-write-back") {
      request->write_back = false;
    } else if (argument == "--opaque") {
      request->opaque = true;
    } else if (argument == "--level" || argument.starts_with("--level=")) {
      std::string_view value;
      if (argument == "--level") {
        if (i + 1 >= argc) return report_run_end("--level needs a number from 0 to 9\n");
        // The next argument is taken as the value whatever it looks like: in "--level --help" the
        // level is "--help", which read_level refuses. The increment keeps the loop from reading
        // it again.
        value = argv[++i];
      } else {
        // "--level=" is 8 characters long, so "--level=9" leaves "9" and a bare "--level=" leaves
        // an empty text, refused like any other bad level.
        value = argument.substr(8);
      }
      if (!read_level(value, &request->level)) {
        return report_run_end("--level needs a number from 0 to 9, not %s\n",
                              printable_name(value).c_str());
      }
    } else if (argument == "--like" || argument.starts_with("--like=")) {
      if (argument == "--like") {
        if (i + 1 >= argc) return report_run_end("--like needs the original archive\n");
        request->like = argv[++i];
      } else {
        request->like = std::string(argument.substr(7));
      }
      // Kept apart from the name, so that "--like=" with nothing after it still asks for a pack
      // laid out like an original.
      request->like_given = true;
    } else {
      return report_unknown_option("dunmarrow-pack", argument);
    }
  }
  // Help and version need no output or paths, so they return before the positional arguments are
  // counted.
  if (request->action != pack_action::pack) return status_ok;
  if (positional.size() < 2) return report_usage_mistake("dunmarrow-pack", pack_usage_line);
  request->output = positional[0];
  request->paths.assign(positional.begin() + 1, positional.end());
  return status_ok;
}
