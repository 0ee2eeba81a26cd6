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
// original, by identity where the platform knows it and by stored name.
struct walk_exclusions {
  std::vector<file_identity> identities;
  std::vector<std::string> names;
};

// Something the walk found that is neither a file nor a folder.
struct unpackable_item {
  std::string name;
  path_kind kind = path_kind::other;
};

struct found_file {
  std::string name;  // stored name, which is also the path it is opened by
  std::uint64_t size = 0;
};

// Walks every PATH (a folder's names in byte order, recursively) into the
// files found, in that order, each once, and the links, FIFOs, devices and
// sockets found. A PATH that is absolute or has a ".." component, a PATH
// that is missing and a folder that cannot be listed end the run.
int walk_paths(const std::vector<std::string>& paths, const walk_exclusions& excluded,
               std::vector<found_file>* files, std::vector<unpackable_item>* unpackable);

// The warning for an item that is not packed:
// "Skipping NAME: a symbolic link is not packed" and its kin.
void warn_unpackable(const unpackable_item& item);

// The plain pack of the files found: each under its stored name, in the
// order found, compressed at level (0 stores; so does data above 20 MiB or
// whose stream is no shorter). Texture copies are decided by
// decide_plain_copies (texture_copies.h): a copy the unpack writes again
// is left out, an edited one goes back into its container when
// write_back is set, and any other file at a copy's name goes after all
// others, so that the unpack writes it over the copy. A name that
// dunmarrow would not unpack, a name over 1024 bytes, a file of 4 GiB or
// more and a copy that cannot go back end the run.
int plan_plain_pack(const std::vector<found_file>& files, int level, bool write_back, pack_plan* plan);

// The pack laid out like the original: its entries in its order, each from
// the file at its name (up to the first NUL); name records, flags and the
// uninterpreted bytes are the original's. Texture copies are decided by
// decide_like_copies (texture_copies.h). The files found that are neither
// entries nor copies the unpack writes last at their names are counted in
// one warning, and each unpackable item that is not an entry's gets its
// own. A damaged original, an entry's file that is missing, not a file or
// of 4 GiB or more, and a copy that cannot go back end the run.
int plan_like_pack(const std::string& original, const std::vector<found_file>& files,
                   const std::vector<unpackable_item>& unpackable, bool write_back, pack_plan* plan);
