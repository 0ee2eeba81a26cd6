#include "extract/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "extract/archive_file.h"
#include "extract/archive_format.h"
#include "extract/entry_pool.h"
#include "extract/entry_result.h"
#include "extract/entry_table.h"
#include "extract/list_output.h"
#include "extract/prepare_entry.h"
#include "util/composed_file.h"
#include "util/file_io.h"
#include "util/output_file.h"
#include "util/printable_name.h"
#include "util/run_report.h"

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

// Applies one prepared entry's effects in order: the only place where the
// run prints for an entry or writes its files. Listing, a file's path goes
// into the list instead of the file (extract/list_output.h), and standard
// output carries nothing else. False once the run has ended. keep holds the
// files no output may overwrite (util/output_file.h).
bool commit_entry(const entry_result& result, run_mode mode, const kept_files& keep,
                  list_output& list) {
  for (const entry_effect& effect : result.effects) {
    if (const auto* line = std::get_if<stream_line>(&effect)) {
      if (!line->warning && mode == run_mode::list) continue;
      for (std::uint32_t i = 0; i < line->times; ++i) {
        if (line->warning) {
          warn("%s", line->text.c_str());
        } else {
          std::fputs(line->text.c_str(), stdout);
        }
      }
    } else if (const auto* file = std::get_if<file_to_write>(&effect)) {
      if (mode == run_mode::list) {
        if (!list_path(list, file->path)) return false;
      } else if (put_output_file(file->path, spans_of(file->parts), keep, file->role,
                                 file->name) != status_ok) {
        return false;
      }
    } else {
      report_run_end("%s", std::get<run_end_line>(effect).text.c_str());
      return false;
    }
  }
  return true;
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
  // Standard output and standard error count only when they go to a
  // regular file: that is the file an entry could overwrite.
  const kept_files keep{identity_of(archive.fd), regular_file_identity(1),
                        regular_file_identity(2)};
  list_output list{listing, {}};
  std::int64_t size = file_size(archive.fd);
  if (size < 0) return read_failure(archive_path);
  archive.size = static_cast<std::uint64_t>(size);

  std::uint8_t header_bytes[archive_header_size] = {};
  std::int64_t got = read_at(archive.fd, 0, header_bytes, archive_header_size);
  if (got < 0) return read_failure(archive_path);
  if (static_cast<std::uint64_t>(got) < archive_header_size) {
    warn("%s: not an archive: shorter than its %zu-byte header\n", shown_path.c_str(),
         archive_header_size);
    return final_status();
  }
  archive_header header = parse_archive_header(header_bytes);

  // Only records that lie wholly within the file are handled; a count the
  // file cannot back never sizes anything.
  entry_table table = open_entry_table(archive, header.entry_count);
  if (table.records < header.entry_count) {
    warn("%s: the archive ends inside its entry table: %u of %u entries are there\n",
         shown_path.c_str(), table.records, header.entry_count);
  }

  // Every entry in table order: its result taken from the pool, or prepared
  // right here, then committed. Once the pool runs, it alone reads the table.
  entry_pool_ptr pool = workers > 0 ? start_entry_pool(archive, table, workers) : nullptr;
  for (std::uint32_t index = 0;; ++index) {
    archive_entry record;
    entry_result result;
    if (pool != nullptr) {
      handed_entry handed = take_entry(*pool, index);
      if (handed.what == handed_entry::kind::table_end) break;
      if (handed.what == handed_entry::kind::table_failed) return read_failure(archive_path);
      if (handed.what == handed_entry::kind::prepared) {
        result = std::move(handed.result);
      } else {
        result = prepare_entry(archive, index, handed.record);
      }
    } else {
      table_read read = read_table_entry(table, index, &record);
      if (read == table_read::past_end) break;
      if (read == table_read::failed) return read_failure(archive_path);
      result = prepare_entry(archive, index, record);
    }
    if (!commit_entry(result, mode, keep, list)) return status_failed;
  }
  if (mode == run_mode::list && finish_list() != status_ok) return status_failed;
  return final_status();
}

int print_usage(int argc, char** argv, const char* program_name, const char* arguments) {
  const char* invoked_as = argc > 0 && argv[0] != nullptr ? argv[0] : program_name;
  std::fprintf(stderr, "dunmarrow v1.0, coded by tolliver\n\n");
  std::fprintf(stderr, "usage: %s %s\n", printable_name(invoked_as).c_str(), arguments);
  return status_failed;
}

int run_extraction(int argc, char** argv) {
  if (argc != 2) return print_usage(argc, argv, "dunmarrow", "<input.dat>");
  return extract_archive(argv[1], pool_worker_count(), run_mode::unpack);
}
