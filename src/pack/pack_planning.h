#pragma once
// The plans of a plain pack and of one laid out like an original, from the
// files the walk found (pack_sources.h). Everything here is decided before
// anything is written; a line that ends the run ends it with nothing
// written.

#include <string>
#include <vector>

#include "pack/pack_plan.h"
#include "pack/pack_sources.h"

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
