#pragma once
// Preparing one entry: reading its name and data (positioned reads, so that
// entries can be prepared side by side), judging its path, inflating, the
// tag search and the texture conversion, all in memory. Nothing here opens
// a file for writing, prints or ends the run: everything the run then does
// for the entry is in the result (extract/entry_result.h).

#include <cstddef>
#include <cstdint>

#include "extract/archive_file.h"
#include "extract/archive_format.h"
#include "extract/entry_result.h"

// The result of entry index of the archive. A read error becomes the line
// "Could not read %s (%s)\n" that ends the run, as the same read would give
// it whoever makes it. Allocation failures are not caught here.
entry_result prepare_entry(const archive_file& archive, std::uint32_t index,
                           const archive_entry& entry);

// The most memory preparing the entry may hold at once, and its result
// afterwards: the stored bytes read, for a compressed entry the inflation
// block as well, and a picture made from the data (an unswizzled texture),
// which is never larger than the data it is made from. What the pool
// charges an entry before preparing it, so that it changes with the
// preparing it stands for.
std::size_t most_held_for(const archive_file& archive, const archive_entry& entry);
