#pragma once
// Preparing one entry: reading its name and data (positioned reads, so that
// entries can be prepared side by side), judging its path, inflating, the
// tag search and the texture conversion, all in memory. Nothing here opens
// a file for writing, prints or ends the run: everything the run then does
// for the entry is in the result (extract/entry_result.h).

#include <cstddef>
#include <cstdint>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "extract/entry_result.h"
#include "pipeline/memory_budget.h"

// The result of entry index of the archive. A read error becomes the line
// "Could not read %s (%s)\n" that ends the run, as the same read would give
// it whoever makes it. Allocation failures are not caught here. A stored
// entry whose data do not begin with "PHYR" is not read: its file is a
// range of the archive (the bytes the archive holds of it), copied when the
// file is written, so the result holds none of its bytes.
// With a charge, what preparing allocates is taken from its budget before
// it is allocated (pipeline/memory_budget.h) and given back as it is freed, so
// that the charge holds what the result holds once it is prepared: the
// stored bytes read, an inflation block whole while it is filled and then
// the bytes written into it, room for a picture as large as the data while
// the texture is converted and then the picture's bytes. A take the budget
// refuses (it was interrupted) throws preparing_stopped.
struct preparing_stopped {};
entry_result prepare_entry(const archive_file& archive, std::uint32_t index,
                           const archive_entry& entry, memory_charge* charge = nullptr);
