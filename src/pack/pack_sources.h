#pragma once
// Which files a run packs, and under which names: the walk of the PATHs
// and the plans of a plain pack and of one laid out like an original.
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
// sockets found, with the staged leftovers of output (as given). A PATH that is absolute or has a
// ".." component, a PATH that is missing and a folder that cannot be listed end the run.
int walk_paths(const std::vector<std::string>& paths, const std::string& output,
               const walk_exclusions& excluded, std::vector<found_file>* files,
               std::vector<unpackable_item>* unpackable);

// The warning for an item that is not packed:
// "Skipping NAME: a symbolic link is not packed" and its kin, and
// "Skipping NAME: named like an unfinished OUTPUT that a stopped run left".
void warn_unpackable(const unpackable_item& item);

// The plain pack of the files found: each under its stored name, in the
// order found, compressed at level (0 stores; so does data above 20 MiB or
// whose stream is no shorter). Texture copies are decided by
// decide_plain_copies (texture_copies.h): a copy the unpack writes again
// is left out, an edited one goes back into its container when
// write_back is set, and any other file at a copy's name goes after all
// others, so that the unpack writes it over the copy. A name that
// dunmarrow would not unpack, a name over 1024 bytes, a file of 4 GiB or
// more and a copy that cannot go back end the run. opaque is --opaque,
// for the copies put back (texture_copies.h).
int plan_plain_pack(const std::vector<found_file>& files, int level, bool write_back, bool opaque,
                    pack_plan* plan);

// The pack laid out like the original: its entries in its order, each from
// the file the unpack writes for its name (up to the first NUL, "./x" and
// "x" alike), or, for an entry whose file a later entry writes again, its
// stored bytes in the original as they are; name records, flags, the
// uninterpreted bytes, the alignment of the data and the trailer are the
// original's (like_original.h). Texture copies are decided by
// decide_like_copies (texture_copies.h). The files found that are neither
// entries nor copies the unpack writes last at their names are counted in
// one warning, and each unpackable item that is not an entry's gets its
// own; an entry cut short in the original is said, one whose stream it
// damages is given its lines for the workers to judge. A damaged original,
// an entry dunmarrow would not unpack (by index), an entry's file that is
// missing, not a file or of 4 GiB or more, and a copy that cannot go back
// end the run.
int plan_like_pack(const std::string& original, const std::vector<found_file>& files,
                   const std::vector<unpackable_item>& unpackable, bool write_back, bool opaque,
                   pack_plan* plan);
