// The whole run: the input is an archive, unpacked into a fresh folder as
// the program would unpack it. The run must end with status 0 or through
// the run report (-1), touch nothing beside its folder, leave no descriptor
// open, and write no file larger than the archive can account for. Each
// input is unpacked twice, by the one-processor path and by a pool of
// workers, and the two runs must agree on every file and its bytes, on what
// they printed (both streams as one, in order) and on the status. Each run
// meets, in its folder, names a user's folder may hold already: links out
// of the folder and to the archive, a FIFO, a hard link to the archive
// (fuzz_sandbox.h); the archive must come through every run unchanged.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "archive/archive_format.h"
#include "extract/extract.h"
#include "fuzz_sandbox.h"
#include "names/byte_order.h"

namespace {

fuzz_sandbox::sandbox* box = nullptr;

// Inputs whose runs would take long without reaching anything new are
// turned away: every compressed entry may inflate to 20 MiB, and entries
// may share their stored bytes, so a small archive can ask for a lot of
// writing. A run is kept to a few compressed entries and a few MiB of
// stored bytes.
constexpr std::uint32_t max_compressed_entries = 4;
// Enough workers to run ahead of the loop even on a small machine.
constexpr unsigned pool_workers = 4;
constexpr std::uint64_t max_stored_bytes = 8 << 20;

struct input_claims {
  bool worth_running = true;
  std::uint32_t compressed_entries = 0;
};

input_claims claims_of(const std::uint8_t* data, std::size_t size) {
  input_claims claims;
  if (size < archive_header_size) return claims;
  std::uint64_t held = (size - archive_header_size) / archive_entry_size;
  std::uint64_t records = std::min<std::uint64_t>(load_le32(data + 20), held);
  std::uint32_t& compressed = claims.compressed_entries;
  std::uint64_t stored = 0;
  for (std::uint64_t i = 0; i < records; ++i) {
    archive_entry entry = parse_archive_entry(data + archive_header_size + i * archive_entry_size);
    if (entry.compressed != 0) ++compressed;
    if (entry.data_offset < size) {
      stored += std::min<std::uint64_t>(entry.stored_length, size - entry.data_offset);
    }
  }
  claims.worth_running = compressed <= max_compressed_entries && stored <= max_stored_bytes;
  return claims;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  static fuzz_sandbox::sandbox the_box;
  box = &the_box;
  box->plant_existing_names();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input_claims claims = claims_of(data, size);
  if (!claims.worth_running) return -1;
  box->write_input(data, size);
  const std::string archive = box->input_path().string();
  // No entry's data exceed what the archive holds, or 20 MiB once
  // inflated; a texture is never larger than its entry plus the 128-byte
  // DDS header.
  std::uintmax_t max_entry =
      claims.compressed_entries > 0 ? std::max<std::uintmax_t>(size, max_inflated_size) : size;
  std::uintmax_t max_file = max_entry + 128;
  struct observed {
    int status = 0;
    std::string output;
    std::map<std::string, std::string> files;
  };
  auto unpack = [&](unsigned workers) {
    observed run;
    // The descriptor count is checked around each run, so the capture's
    // file is opened and closed outside it.
    run.output = fuzz_sandbox::capture_output(box->capture_path(), [&] {
      run.status =
          box->run([&] { return extract_archive(archive.c_str(), workers); }, max_file, &run.files);
    });
    return run;
  };
  const observed alone = unpack(0);
  box->write_input(data, size);
  const observed pooled = unpack(pool_workers);
  if (pooled.status != alone.status)
    fuzz_sandbox::broken("the pool's run ended with another status");
  if (pooled.output != alone.output) fuzz_sandbox::broken("the pool's run printed something else");
  if (pooled.files != alone.files) fuzz_sandbox::broken("the pool's run left other files");
  return 0;
}
