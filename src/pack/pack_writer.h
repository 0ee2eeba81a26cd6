#pragma once
// Writing the planned archive: header and table first, then every name
// record in table order, then every entry's stored bytes in table order.
// The uninterpreted bytes are the plan's (zero for a fresh archive).

#include <string>

#include "pack/pack_plan.h"

// What the entries prepared and not yet written may hold at once; the one
// the writer needs next is always prepared, whatever it takes.
constexpr unsigned long long pack_memory_budget = 192ull << 20;

// Writes the archive into a new file beside output (staged_output.h) and
// renames it over output once every byte is written; a failure prints its
// line (naming the file), removes the new file, leaves output as it was,
// and returns -1. Entries are compressed at level; workers (0: none)
// prepare them ahead, the archive is the same byte for byte whatever their
// number. tally, when given, counts the containers whose texture copies
// changed them.
int write_packed_archive(const pack_plan& plan, const std::string& output, int level,
                         unsigned workers, write_back_tally* tally = nullptr);
