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
#include "extract/prepare_entry.h"
#include "util/composed_file.h"
#include "util/file_io.h"
#include "util/output_file.h"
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
  return report_run_end("Could not read %s (%s)\n", archive_path, std::strerror(errno));
}

// Applies one prepared entry's effects in order: the only place where the
// run prints for an entry or writes its files. Listing, a file's path goes
// out instead of the file, and standard output carries nothing else. False
// once the run has ended. archive is the identity of the archive being read,
// which no file may overwrite (util/output_file.h).
bool commit_entry(const entry_result& result, run_mode mode, const file_identity& archive) {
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
        // The bytes the file system would be handed: up to the first NUL.
        std::fputs(file->path.c_str(), stdout);
        std::fputc('\n', stdout);
      } else if (put_output_file(file->path, spans_of(file->parts), archive, file->role,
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

int extract_archive(const char* archive_path, unsigned workers, run_mode mode) {
  reset_run_report();
  archive_file archive{archive_path, open_for_reading(archive_path), 0};
  if (archive.fd < 0) {
    return report_run_end("Could not open %s (%s)\n", archive_path, std::strerror(errno));
  }
  descriptor_closer closer{archive.fd};
  const file_identity archive_identity = identity_of(archive.fd);
  std::int64_t size = file_size(archive.fd);
  if (size < 0) return read_failure(archive_path);
  archive.size = static_cast<std::uint64_t>(size);

  std::uint8_t header_bytes[archive_header_size] = {};
  std::int64_t got = read_at(archive.fd, 0, header_bytes, archive_header_size);
  if (got < 0) return read_failure(archive_path);
  if (static_cast<std::uint64_t>(got) < archive_header_size) {
    warn("%s: not an archive: shorter than its %zu-byte header\n", archive_path,
         archive_header_size);
    return final_status();
  }
  archive_header header = parse_archive_header(header_bytes);

  // Only records that lie wholly within the file are handled; a count the
  // file cannot back never sizes anything.
  entry_table table = open_entry_table(archive, header.entry_count);
  if (table.records < header.entry_count) {
    warn("%s: the archive ends inside its entry table: %u of %u entries are there\n",
         archive_path, table.records, header.entry_count);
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
    if (!commit_entry(result, mode, archive_identity)) return status_failed;
  }
  return final_status();
}

namespace {

int run_with_one_argument(int argc, char** argv, const char* program_name, run_mode mode) {
  if (argc != 2) {
    const char* invoked_as = argc > 0 && argv[0] != nullptr ? argv[0] : program_name;
    std::fprintf(stderr, "dunmarrow v1.0, coded by tolliver\n\n");
    std::fprintf(stderr, "usage: %s <input.dat>\n", invoked_as);
    return status_failed;
  }
  return extract_archive(argv[1], pool_worker_count(), mode);
}

}  // namespace

int run_extraction(int argc, char** argv) {
  return run_with_one_argument(argc, argv, "dunmarrow", run_mode::unpack);
}

int run_listing(int argc, char** argv) {
  return run_with_one_argument(argc, argv, "dunmarrow-list", run_mode::list);
}
