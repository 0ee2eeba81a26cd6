#pragma once
// Preparing one entry: reading its name and data (positioned reads, so that
// entries can be prepared side by side), inflating, the fast path's check,
// the tag search and the texture conversion, all in memory. Everything the
// run then does for the entry goes to the sink as effects, in the run's
// order (extract/entry_effects.h); nothing here judges a path, opens a file,
// prints or ends the run itself.

#include <cstdint>

#include "extract/archive_format.h"
#include "extract/entry_effects.h"
#include "extract/entry_table.h"

// Prepares entry index of the archive. Applied at once, the effects stop at
// the first one that skips the rest (a refused path, the end of the run),
// and a read error becomes the line "Could not read %s (%s)\n" that ends
// the run. Recorded, a read error marks the entry to be prepared again
// instead. Allocation failures are not caught here.
void prepare_entry(const archive_file& archive, std::uint32_t index, const archive_entry& entry,
                   entry_sink& sink);
