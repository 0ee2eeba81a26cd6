#pragma once
// Files written side by side: the caller opens each file itself, in its
// own order, and hands it over; threads of their own write and close it
// while the caller goes on. Nothing here prints but the one line of a
// failed write, and only when the caller settles, and the warning of a
// file whose range met the end of its source (warn_source_ended,
// files/output_file.h), in the order handed over, once every file before it
// is written, when the caller hands over or settles. Whatever happens, the
// caller can come back to the state a one-thread run leaves: settling
// waits for every file handed over, and after a failure removes every file
// handed over after the first that failed (each one the caller created new;
// see below), so that the folder holds what it would hold had the files
// been written one after another.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/composed_file.h"

// One file to write: open, empty, created by the caller. Every file but the
// first one handed over since the last settle_writes must have been created
// new by the caller (existing files are emptied only after a settle), since
// one after a failure is removed again. holds is let go of once the file is
// done (after its parts) or has failed, for the caller to count what is in
// flight: a file kept open to be written on at the settle keeps its parts
// but not holds, since the caller may wait for holds to go before it settles.
struct write_job {
  std::shared_ptr<const void> holds;
  std::vector<file_part> parts;
  int fd = -1;
  std::string path;          // the name opened: removed by this name, named in the line
  std::uint32_t entry = 0;   // the caller's, handed back by settle_writes
  std::uint32_t effect = 0;  // the caller's, handed back by settle_writes
};

struct write_behind;
struct write_behind_deleter {
  void operator()(write_behind* writers) const;  // waits for every file, joins the threads
};
using write_behind_ptr = std::unique_ptr<write_behind, write_behind_deleter>;

// Starts `threads` writing threads with at most max_files files handed over
// and not yet settled (open descriptors and their memory). Null when not
// one thread could start: the caller writes its files itself.
write_behind_ptr start_write_behind(unsigned threads, std::size_t max_files);

// Hands job over, waiting while max_files are in flight; a small file is
// written right here, in its place among the others. False when a file
// handed over (this one included) has failed: the caller then settles. A
// job handed over after a failure is closed and removed at once.
bool hand_over_write(write_behind& writers, write_job&& job);

// The bytes of the files handed over and not yet settled, written or not.
std::uint64_t bytes_in_flight(write_behind& writers);

enum class settle_outcome {
  all_written,  // every file handed over is written and closed
  ended,        // one failed: its line ended the run; later files are removed
  resumed,      // one ran out of room only because later files took it:
                // they are removed and it is written on from where it
                // stopped, to its end
};
struct settled_writes {
  settle_outcome outcome = settle_outcome::all_written;
  std::uint32_t entry = 0;   // resumed: the job's entry and effect; the caller
  std::uint32_t effect = 0;  // goes on alone from the effect after it
};

// Waits until every file handed over is done. When one failed, every file
// handed over after the first failed one is closed and removed; that one's
// line, "Could not write %s (%s)\n" (or "Could not read %s (%s)\n" naming
// the source of a range part whose read failed), ends the run, unless it
// ran out of room (a full disk or quota): that is what the files now
// removed may have caused, so it is written on from where it stopped, as a one-thread run
// would have written it, and only a second failure ends the run.
settled_writes settle_writes(write_behind& writers);
