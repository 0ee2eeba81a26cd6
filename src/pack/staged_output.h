#pragma once
// The new archive, written beside OUTPUT under a name of its own and put in
// OUTPUT's place only once it is complete, so that a run that fails leaves
// neither half an archive nor a harmed old one: a failure removes it, and
// so does the crash report (remove_on_crash, run_end/crash_report.h).
// Platform files: staged_output_posix.cpp, staged_output_win32.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

#include <string_view>

// How many names beside OUTPUT a run tries for its staged file:
// OUTPUT.partial, then OUTPUT.partial.1 to OUTPUT.partial.99.
constexpr int staged_output_names = 100;

// The staged file's name of that number (0 for OUTPUT.partial).
std::string staged_output_path(const std::string& output, int number);

// Whether file_name (one component) is one a run writing an archive of
// that file name stages it under, as a run ended by kill -9 leaves it.
bool is_staged_output_name(std::string_view file_name, std::string_view output_file_name);

struct staged_output {
  std::string path;  // the staged file's own name
  int fd = -1;
};

// Creates the staged file under the first of its names (staged_output_path,
// by number) where nothing stands, through create_new_file. False (errno
// set) when none can be created: staged->path is then the name that failed,
// or OUTPUT.partial when every name is taken (EEXIST). The platform files'
// create_staged_output call it.
bool create_under_free_name(const std::string& output, staged_output* staged);

// Creates a new, empty file beside output, output + ".partial" (or, when
// that name is taken, with ".1", ".2", ... after it), writable, readable
// as the unpack's files are. False (errno set) when none can be created.
// On POSIX, until it is committed or discarded, a signal that ends the
// process from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes it first.
bool create_staged_output(const std::string& output, staged_output* staged);

// Writes all count bytes at the absolute offset; false (errno set) when a
// write fails or stops short.
bool write_staged_at(staged_output& staged, std::uint64_t offset, const void* data,
                     std::size_t count);

// Closes the staged file and renames it over output, which need not
// exist. False (errno set) when either fails; the staged file is then left
// for discard_staged_output. The rename is the commit point: on POSIX the
// ending signals are held from just before it, and once it is done they
// stay held in the calling thread until the process ends, so that a run
// whose OUTPUT is in place ends with the status it would have had, never as
// stopped.
bool commit_staged_output(staged_output& staged, const std::string& output);

// Closes the staged file if it is open and removes it.
void discard_staged_output(staged_output& staged);
