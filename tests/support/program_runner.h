#pragma once
// Running the built program in a fresh folder, the way a user would.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"

// A fresh, empty temporary folder, removed with everything in it.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct run_result {
  int exit_status = -1;                // 0..255 when the program exited, -1 when a signal ended it
  int signal = 0;                      // the signal that ended it, or 0
  std::string out;                     // standard output
  std::string err;                     // standard error
  std::map<std::string, bytes> files;  // files left in the folder, by relative path
  long peak_rss_kib = 0;               // the most memory the process held, as the kernel counts it
};

// The program under test: DUNMARROW_PROGRAM when set, else the one built
// beside the tests.
std::string program_under_test();

// The companion that lists what an unpack would write: DUNMARROW_LISTER
// when set, else the one built beside the tests. It is started with the
// same launcher as the program under test.
std::string lister_under_test();

// The companion that packs files into an archive: DUNMARROW_PACKER when
// set, else the one built beside the tests. It is started with the same
// launcher as the program under test.
std::string packer_under_test();

// The command that starts the program under test, split on spaces: empty, or
// DUNMARROW_LAUNCHER when set (for example "wine64" for dunmarrow.exe).
std::vector<std::string> program_launcher();

// True when the program under test is the Windows build (its name ends in
// ".exe"); tests pick the expected value of a true platform difference by it.
bool testing_windows_program();

// The program that fails on purpose (tests/run_end/crash_probe.cpp):
// DUNMARROW_CRASH_PROBE when set, else the one built beside the tests. It is
// started with the same launcher as the program under test.
std::string crash_probe_under_test();

// The program that prints the processor count it may use
// (tests/platform/processor_count_probe.cpp): DUNMARROW_PROCESSOR_COUNT_PROBE when
// set, else the one built beside the tests. It is started with the same
// launcher as the program under test.
std::string processor_count_probe_under_test();

// The program that decodes a PNG and encodes it as DXT with the picture
// libraries of its build (tests/picture/picture_library_probe.cpp):
// DUNMARROW_PICTURE_LIBRARY_PROBE when set, else the one built beside the
// tests. It is started with the same launcher as the program under test.
std::string picture_library_probe_under_test();

// Runs program with the arguments (argv[0] is the program) in folder cwd,
// with no standard input, and collects its output and the files in cwd. When
// argv[0] is the program under test, the lister, the packer or a probe, the launcher, if
// any, starts it: launcher + argv is run, the launcher looked up on PATH. A
// non-zero address_space_limit caps the program's address space (in bytes),
// so that a large allocation genuinely fails; it cannot be combined with a
// launcher, which would need the room itself. The program always starts
// with SIGXFSZ at its default action, whatever this process set. A non-zero
// file_size_limit caps the size of every file it writes (in bytes); a
// launcher would be held to it too. A non-empty processors list (processor
// numbers) is the only set of processors the program, and a launcher, may
// run on. A launched run that Wine failed to start (status 1, Wine's one
// line saying so, nothing changed in cwd; see program_runner.cpp) is run
// again, at most twice.
run_result run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                       std::uint64_t address_space_limit = 0, std::uint64_t file_size_limit = 0,
                       const std::vector<int>& processors = {});

// How run_program starts the program, for the calls that need more than
// the defaults. With merge_output, standard output and standard error go to
// one file, so that result.out holds both in the order the program wrote
// them (result.err stays empty). A non-zero stack_limit caps the stack of
// the program's main thread (in bytes), as `ulimit -s` does. A non-zero
// open_files_limit caps the descriptors it may hold open, as `ulimit -n`
// does (a launcher is held to it too). A non-empty processors_once_started
// moves the program, with every thread it has, onto those processors once
// it holds the file its last argument names open (so after it counted the
// processors it may use, which it does first): the thread count of one set
// run on another. With when_output_blocks, standard output (both streams
// with merge_output) goes into a pipe that is not read until the program
// has filled it and so waits to write on; the function is called then,
// once, and the rest is read (never called when the program ends first).
struct run_options {
  std::uint64_t address_space_limit = 0;
  std::uint64_t file_size_limit = 0;
  std::vector<int> processors{};
  bool merge_output = false;
  std::uint64_t stack_limit = 0;
  std::uint64_t open_files_limit = 0;
  std::vector<int> processors_once_started{};
  std::function<void()> when_output_blocks{};
};
run_result run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                       const run_options& options);

struct extraction_setup {
  std::vector<std::string> folders;    // created inside the output folder first
  std::map<std::string, bytes> files;  // placed inside the output folder first
};

// Writes the archive next to a fresh output folder and runs the program on
// it there; the files of the result are those of the output folder.
run_result extract(const bytes& archive, const extraction_setup& setup = {});

// Reads a whole file; empty when it cannot be read.
bytes read_file(const std::filesystem::path& path);

// Writes a whole file.
void write_file(const std::filesystem::path& path, const bytes& contents);
