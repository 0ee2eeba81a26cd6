#include "extract/extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extract/archive_format.h"
#include "extract/entry_effects.h"
#include "extract/entry_pool.h"
#include "extract/entry_table.h"
#include "extract/prepare_entry.h"
#include "util/file_io.h"
#include "util/memory_limits.h"
#include "util/processor_count.h"
#include "util/run_report.h"

namespace {

// Beyond this many workers the benchmark gains nothing (eight ran no faster
// than six, paired run by run, and held more memory): writing the files,
// which only the committer does, is then what the run waits for.
constexpr unsigned max_workers = 6;

// Closes the archive however the run ends: every return, and an exception
// a harness lets through.
struct descriptor_closer {
  int fd;
  ~descriptor_closer() {
    if (fd >= 0) close_file(fd);
  }
};

// Workers for the pool; 0 on one processor, where entries are prepared one
// after another by the committer itself, and 0 under a cap on memory, which
// the workers' own stacks and heaps would eat into.
unsigned worker_count() {
  const unsigned processors = usable_processor_count();
  if (processors < 2 || memory_is_capped()) return 0;
  return std::min(processors, max_workers);
}

int read_failure(const char* archive_path) {
  return report_run_end("Could not read %s (%s)\n", archive_path, std::strerror(errno));
}

}  // namespace

int extract_archive(const char* archive_path) {
  return extract_archive_with_workers(archive_path, worker_count());
}

int extract_archive_with_workers(const char* archive_path, unsigned workers) {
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

  run_state run;
  run.archive = archive_identity;
  std::uint32_t index = 0;
  for (;;) {
    if (workers > 0) {
      index = commit_with_pool(archive, table, index, workers, run);
      if (run.ended) break;
    }
    // One entry alone, exactly as the sequential run handles it: every
    // entry on one processor; with a pool, the entry it stopped at.
    archive_entry entry;
    table_read read = read_table_entry(table, index, &entry);
    if (read == table_read::past_end) break;
    if (read == table_read::failed) return read_failure(archive_path);
    entry_sink sink{nullptr, &run};
    prepare_entry(archive, index, entry, sink);
    if (run.ended) break;
    ++index;
  }
  return run.ended ? status_failed : final_status();
}

int run_extraction(int argc, char** argv) {
  if (argc != 2) {
    const char* invoked_as = argc > 0 && argv[0] != nullptr ? argv[0] : "dunmarrow";
    std::fprintf(stderr, "dunmarrow v1.0, coded by tolliver\n\n");
    std::fprintf(stderr, "usage: %s <input.dat>\n", invoked_as);
    return status_failed;
  }
  return extract_archive(argv[1]);
}
