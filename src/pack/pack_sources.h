#pragma once
// Which files a run packs, and under which names: the walk of the PATHs
// (the plans made of what it finds are pack_planning.h).
// Everything here is decided before anything is written; a line that ends
// the run ends it with nothing written.

#include <string>
#include <vector>

#include "pack/folder_walk.h"
#include "pack/pack_command_line.h"
#include "pack/pack_plan.h"

// The files a walk never takes: the archive being written and the
// original, by identity where the platform knows it and by stored name;
// and the staged files a stopped run writing the archive left beside it
// (staged_output.h), told by their file name and their folder, by
// identity or by stored name.
struct walk_exclusions {
  std::vector<file_identity> identities;
  std::vector<std::string> names;
  std::string output_file_name;      // the archive's last component
  file_identity output_folder;       // the folder it is written into
  bool output_folder_named = false;  // output_folder_name holds its stored name
  std::string output_folder_name;
};

// Something the walk found that is not packed: not a file nor a folder, or
// a file named like a stopped run's staged archive.
struct unpackable_item {
  std::string name;
  path_kind kind = path_kind::other;
  bool staged_leftover = false;
  std::string output;  // for a staged leftover: OUTPUT as given
};

struct found_file {
  std::string name;  // stored name, which is also the path it is opened by
  std::uint64_t size = 0;
  file_identity identity;  // who it was when it was looked at
};

// Walks every PATH (a folder's names in byte order, recursively) into the
// files found, in that order, each once, and the links, FIFOs, devices and
// sockets found, with the staged leftovers of output (as given). An absolute
// PATH inside the current folder is walked under its path below it, with a
// line that says so. An empty PATH, one that leaves the current folder
// (outside it, or through a ".." component), one that is missing and a
// folder that cannot be listed end the run.
int walk_paths(const std::vector<std::string>& paths, const std::string& output,
               const walk_exclusions& excluded, std::vector<found_file>* files,
               std::vector<unpackable_item>* unpackable);

// A PATH or a name that the unpack would not write (path_stays_inside):
// "Refusing NAME: path leaves the current directory"; ends the run.
int refuse_leaving(const std::string& path);

// How the lines name a kind of file that is not packed: "a symbolic link",
// "a FIFO", "a device", "a socket", else "an unknown kind of file".
const char* kind_words(path_kind kind);

// The warning for an item that is not packed:
// "Skipping NAME: a symbolic link is not packed" and its kin, and
// "Skipping NAME: named like an unfinished OUTPUT that a stopped run left".
void warn_unpackable(const unpackable_item& item);
