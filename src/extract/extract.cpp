#include "extract/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/entry_table.h"
#include "extract/entry_pool.h"
#include "extract/entry_result.h"
#include "extract/list_output.h"
#include "extract/prepare_entry.h"
#include "files/composed_file.h"
#include "files/file_io.h"
#include "files/output_file.h"
#include "names/printable_name.h"
#include "pipeline/thread_counts.h"
#include "pipeline/write_behind.h"
#include "platform/descriptor_limits.h"
#include "run_end/run_report.h"

namespace {

// Closes the archive however the run ends: every return, and an exception
// a harness lets through.
struct descriptor_closer {
  int fd;
  ~descriptor_closer() {
    if (fd >= 0) close_file(fd);
  }
};

int read_failure(const char* archive_path) {
  const int error = errno;
  return report_run_end("Could not read %s (%s)\n", printable_name(archive_path).c_str(),
                        std::strerror(error));
}

// The disk's room as last looked at, for room_is_short: whether it was
// looked at yet (taken), the room, the bytes in flight then, and the bytes
// handed over since.
struct room_look {
  bool taken = false;
  std::uint64_t room = 0;
  std::uint64_t in_flight = 0;
  std::uint64_t handed_since = 0;
};

// The run as the loop sees it. With writers, each file is opened here, in
// table order, and written by the writing threads; everything the loop
// does that a user could tell from a one-thread run (a line, a file that
// stood at the name before, the run's end) waits until every file before
// it is written.
struct run_state {
  run_mode mode = run_mode::unpack;
  kept_files keep;
  list_output* list = nullptr;
  entry_pool* pool = nullptr;
  write_behind* writers = nullptr;
  room_look room;  // the disk's room, as last looked at
};

// Every earlier file written (all_written), or what settling met instead:
// the run ended, or is to go on alone from the entry it names.
settled_writes settle(const run_state& run) {
  if (run.writers == nullptr) return {};
  return settle_writes(*run.writers);
}

// What committing an entry comes to; the loop alone decides what follows.
struct committed {
  enum class next {
    done,
    ended,        // the run has ended
    go_on_alone,  // a file ran out of room beside later ones: from `settled`
  };
  next what = next::done;
  settled_writes settled;  // go_on_alone: the entry and effect it stopped at
};

committed done() { return {}; }
committed ended() { return {committed::next::ended, {}}; }

// A settle that did not find every file written: the run has ended, or
// goes on alone.
committed after_failed_settle(const settled_writes& settled) {
  if (settled.outcome == settle_outcome::resumed) {
    return {committed::next::go_on_alone, settled};
  }
  return ended();
}

// Whether the disk is so nearly full that the file must be written as on
// one processor, alone, once every file before it is written: it has less
// room than the files in flight and this one, with an eighth more and
// 16 MiB for the file system's own bookkeeping (extent and folder blocks,
// the journal). Written beside later ones, a file may find its room taken
// by them, and the names of files opened ahead of it grow the folder by
// blocks that are not given back when they are removed again. Room set
// aside at the door (fallocate) would not do: ext4 counts it otherwise
// than room a write takes, and the failing file moves all the same.
// The disk is looked at again only once the last look no longer shows room
// enough: every file in flight then written, and every file handed over
// since, so that a disk with room to spare costs a look now and then, not
// one for each file (room other programs take meanwhile is not seen).
bool room_is_short(run_state& run, int fd, std::uint64_t bytes) {
  constexpr std::uint64_t bookkeeping = 16u << 20;
  auto short_of = [&](std::uint64_t room, std::uint64_t needed) {
    return room < bookkeeping || room - bookkeeping < needed + needed / 8;
  };
  room_look& look = run.room;
  const std::uint64_t taken_since = look.in_flight + look.handed_since;
  if (look.taken && look.room >= taken_since &&
      !short_of(look.room - taken_since, taken_since + bytes)) {
    look.handed_since += bytes;
    return false;
  }
  look = room_look{true, room_left(fd), bytes_in_flight(*run.writers), 0};
  if (short_of(look.room, look.in_flight + bytes)) return true;
  look.handed_since = bytes;
  return false;
}

// Lists a prepared entry: its files' paths go into the list instead of the
// files (extract/list_output.h), its warnings to standard error, and
// standard output carries nothing else. False once the run has ended.
bool list_entry(const entry_result& result, list_output& list) {
  for (const entry_effect& effect : result.effects) {
    if (const auto* line = std::get_if<stream_line>(&effect)) {
      if (!line->warning) continue;
      for (std::uint32_t i = 0; i < line->times; ++i) warn("%s", line->text.c_str());
    } else if (const auto* file = std::get_if<file_to_write>(&effect)) {
      if (!list_file(list, *file)) return false;
    } else {
      report_run_end("%s", std::get<run_end_line>(effect).text.c_str());
      return false;
    }
  }
  return true;
}

// Applies one prepared entry's effects in order, from first_effect on: its
// lines, and its files through files/output_file.h, which words and prints
// what befalls a file (a skip, a failed open or write). charge is what the
// entry holds of the pool's budget (null without a pool): every file
// handed to the writers holds it, so that it is given back once the last
// of them is written.
committed commit_entry(entry_result& result, run_state& run, std::uint32_t index,
                       const shared_charge& charge, std::size_t first_effect = 0) {
  if (run.mode == run_mode::list) return list_entry(result, *run.list) ? done() : ended();
  for (std::size_t at = first_effect; at < result.effects.size(); ++at) {
    entry_effect& effect = result.effects[at];
    if (const auto* line = std::get_if<stream_line>(&effect)) {
      const settled_writes settled = settle(run);
      if (settled.outcome != settle_outcome::all_written) return after_failed_settle(settled);
      for (std::uint32_t i = 0; i < line->times; ++i) {
        if (line->warning) {
          warn("%s", line->text.c_str());
        } else {
          std::fputs(line->text.c_str(), stdout);
        }
      }
    } else if (auto* file = std::get_if<file_to_write>(&effect)) {
      if (run.writers == nullptr) {
        if (put_output_file(file->path, file->parts, run.keep, file->role, file->entry_name) !=
            status_ok) {
          return ended();
        }
        continue;
      }
      // Nothing that stands at the name is touched, and no line printed,
      // before every earlier file is known to be written; an open that
      // found no descriptor is tried again once the files in flight have
      // given theirs back.
      output_opening opening = open_output(file->path, run.keep, at_existing::stop);
      bool settled_here = false;
      if (opening.outcome == output_open_outcome::stopped || wants_descriptors_back(opening)) {
        const settled_writes settled = settle(run);
        if (settled.outcome != settle_outcome::all_written) return after_failed_settle(settled);
        settled_here = true;
        opening = open_output(file->path, run.keep, at_existing::change);
      }
      if (opening.outcome != output_open_outcome::opened) {
        if (!settled_here) {
          const settled_writes settled = settle(run);
          if (settled.outcome != settle_outcome::all_written) return after_failed_settle(settled);
        }
        if (report_unopened(opening, file->path, file->role, file->entry_name) != status_ok) {
          return ended();
        }
        continue;  // a kept file's name: warned, left alone
      }
      std::uint64_t bytes = 0;
      for (const file_part& part : file->parts) bytes += part_size(part);
      if (room_is_short(run, opening.fd, bytes)) {
        // The files before it fit whatever it does: each was handed over
        // with room for it and everything then in flight to spare.
        const settled_writes settled = settle(run);
        if (settled.outcome != settle_outcome::all_written) {
          close_file(opening.fd);
          remove_file(file->path.c_str());  // created new: nothing was in flight at a settle
          return after_failed_settle(settled);
        }
        if (finish_output(opening.fd, file->path, file->parts) != status_ok) return ended();
        continue;
      }
      write_job job;
      job.holds = charge;
      job.parts = std::move(file->parts);
      job.fd = opening.fd;
      job.path = file->path.c_str();
      job.entry = index;
      job.effect = static_cast<std::uint32_t>(at);
      if (!hand_over_write(*run.writers, std::move(job))) return after_failed_settle(settle(run));
    } else {
      const settled_writes settled = settle(run);
      if (settled.outcome != settle_outcome::all_written) return after_failed_settle(settled);
      report_run_end("%s", std::get<run_end_line>(effect).text.c_str());
      return ended();
    }
  }
  return done();
}

// How many files may be handed to the writers and not yet written: each an
// open descriptor, so at most 64 and never more than the open-files limit
// leaves beside what the process holds, less two left spare: one for the
// file the loop opens while as many are in flight, one for anything else
// the process opens meanwhile. 0: the loop writes every file itself, as on
// one processor. An open that still meets the limit waits for the files in
// flight and is tried again (open_output).
constexpr std::size_t most_files_in_flight = 64;
constexpr std::size_t descriptors_left_spare = 2;
std::size_t files_in_flight() {
  const std::size_t spare = spare_descriptors(most_files_in_flight + descriptors_left_spare);
  return spare > descriptors_left_spare ? spare - descriptors_left_spare : 0;
}

}  // namespace

int extract_archive(const char* archive_path, unsigned workers, run_mode mode,
                    const list_options& listing) {
  reset_run_report();
  const std::string shown_path = printable_name(archive_path);
  archive_file archive{archive_path, open_for_reading(archive_path), 0};
  if (archive.fd < 0) {
    const int error = errno;
    return report_run_end("Could not open %s (%s)\n", shown_path.c_str(), std::strerror(error));
  }
  descriptor_closer closer{archive.fd};
  // Writing would cut the archive while it is read, or put an entry's
  // bytes into the run's own messages and those into the entry, so such a
  // file is left out, as a refused path is. Standard output and standard
  // error count only when they go to a regular file: that is the file an
  // entry could overwrite.
  const char* const run_output_why = "it is where this run's output goes";
  const kept_files keep{{identity_of(archive.fd), "it is the archive being unpacked"},
                        {regular_file_identity(1), run_output_why},
                        {regular_file_identity(2), run_output_why}};
  list_output list{listing, {}};
  std::int64_t size = file_size(archive.fd);
  if (size < 0) return read_failure(archive_path);
  archive.size = static_cast<std::uint64_t>(size);

  std::uint8_t header_bytes[archive_header_size] = {};
  const header_read header_got = read_archive_header(archive, header_bytes);
  if (header_got == header_read::failed) return read_failure(archive_path);
  if (header_got == header_read::cut_short) {
    warn("%s", header_cut_line(archive_path).c_str());
    return final_status();
  }
  archive_header header = parse_archive_header(header_bytes);

  // Only records that lie wholly within the file are handled; a count the
  // file cannot back never sizes anything.
  entry_table table = open_entry_table(archive, header.entry_count);
  if (table.records < header.entry_count) {
    warn("%s", table_cut_line(archive_path, table.records, header.entry_count).c_str());
  }

  // Every entry in table order: its result taken from the pool, or prepared
  // right here, then committed. Once the pool runs, it alone reads the table;
  // without it the loop reads it through entry_at, as the pool does.
  // The writers go before the pool (declared after it): what they hold is
  // charged to its budget, as many as workers (unpacker_threads). They
  // start first, so that every thread is running before the first entry is
  // claimed: a thread's stack is a mapping, which the workers' page faults
  // would wait on.
  entry_pool_ptr pool;
  const std::size_t in_flight = workers > 0 && mode == run_mode::unpack ? files_in_flight() : 0;
  write_behind_ptr writers = in_flight > 0 ? start_write_behind(workers, in_flight) : nullptr;
  if (workers > 0) pool = start_entry_pool(archive, table, workers);
  if (pool == nullptr) writers.reset();
  run_state run{mode, keep, &list, pool.get(), writers.get(), {}};
  std::size_t first_effect = 0;  // the entry's effects before it are done already
  for (std::uint32_t index = 0;;) {
    handed_entry handed = pool != nullptr ? take_entry(*pool, index) : entry_at(table, index);
    const int table_error = errno;
    entry_result result;
    committed outcome;
    if (auto* prepared = std::get_if<prepared_entry>(&handed)) {
      result = std::move(prepared->result);
      outcome = commit_entry(result, run, index, prepared->charge);
    } else if (const settled_writes settled = settle(run);
               settled.outcome != settle_outcome::all_written) {
      // The loop reads or prepares alone, as the one-thread run does, with
      // nothing else in flight, and only once every file before is written.
      outcome = after_failed_settle(settled);
    } else if (std::holds_alternative<table_ended>(handed)) {
      break;
    } else if (std::holds_alternative<table_unread>(handed)) {
      errno = table_error;
      return read_failure(archive_path);
    } else {
      const auto& alone = std::get<entry_to_prepare>(handed);
      result = prepare_entry(archive, index, alone.record, alone.charge.get());
      outcome = commit_entry(result, run, index, alone.charge, first_effect);
    }
    first_effect = 0;
    if (outcome.what == committed::next::go_on_alone) {
      // A file ran out of room beside later ones, which are gone again, and
      // is now written whole: the run goes on alone from the effect after
      // it, on a disk that holds what the one-thread run's would. Its entry
      // is read and prepared again, as the same reads give the same result.
      index = outcome.settled.entry;
      first_effect = std::size_t{outcome.settled.effect} + 1;
      // What the entry held goes before the pool whose budget it is charged to.
      result = entry_result{};
      handed = table_ended{};
      writers.reset();
      pool.reset();
      run = run_state{mode, keep, &list, nullptr, nullptr, {}};
      continue;
    }
    if (outcome.what == committed::next::ended) return status_failed;
    ++index;
  }
  if (mode == run_mode::list && finish_list() != status_ok) return status_failed;
  return final_status();
}

int run_extraction(int argc, char** argv) {
  if (argc != 2) {
    // The banner, then the usage line under the name the program was
    // invoked by.
    const char* invoked_as = argc > 0 && argv[0] != nullptr ? argv[0] : "dunmarrow";
    std::fprintf(stderr, "dunmarrow v1.0, coded by tolliver\n\n");
    std::fprintf(stderr, "usage: %s <input.dat>\n", printable_name(invoked_as).c_str());
    return status_failed;
  }
  return extract_archive(argv[1], thread_counts_for(unpacker_threads).workers, run_mode::unpack);
}

int list_archive(const char* archive_path, const list_options& listing) {
  return extract_archive(archive_path, thread_counts_for(lister_threads).workers, run_mode::list,
                         listing);
}
