// What the deflate check (src/extract/deflate_check.cpp) costs against
// inflating alone, on the compressed entries of an archive held in memory:
//   check_share ARCHIVE [ROUNDS [STRIDE]]
// Each round inflates every compressed entry with one libdeflate call, then
// walks it with deflate_passes_zlib_checks, and times the two apart; the
// medians over the rounds (default 9) and the check's time over the
// inflating's are printed. STRIDE: the walk's helper stride in bits
// (default the program's; 0 walks with one chain alone). Nothing is written; the archive is read
// once, before the rounds. Run it under taskset to keep it on one processor.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "archive/archive_format.h"
#include "extract/deflate_check.h"
#include "names/byte_order.h"

namespace {

struct stream {
  std::vector<std::uint8_t> bytes;
  std::size_t header = 0;  // where the deflate data begin
  bool gzip = false;
};

// The deflate data's start in a zlib stream or a gzip member (no FHCRC,
// as the fast path takes them); 0 when it cannot be found.
std::size_t deflate_start(const std::vector<std::uint8_t>& b, bool gzip) {
  if (!gzip) return b.size() > 2 ? 2 : 0;
  std::size_t at = 10;
  if (b.size() < at || (b[3] & 0x02) != 0) return 0;
  if ((b[3] & 0x04) != 0) {
    if (b.size() < at + 2) return 0;
    at += 2 + load_le16(b.data() + at);
  }
  for (std::uint8_t flag : {0x08, 0x10}) {
    if ((b[3] & flag) == 0) continue;
    while (at < b.size() && b[at] != 0) ++at;
    ++at;
  }
  return at < b.size() ? at : 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS [STRIDE]]\n", argv[0]);
    return 2;
  }
  const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::uint64_t stride =
      argc == 4 ? std::strtoull(argv[3], nullptr, 10) : deflate_check_stride_bits;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::uint8_t header[archive_header_size];
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 1;
  const std::uint32_t count = parse_archive_header(header).entry_count;
  std::vector<std::uint8_t> table(std::size_t{count} * archive_entry_size);
  if (pread(fd, table.data(), table.size(), archive_header_size) !=
      static_cast<ssize_t>(table.size())) {
    return 1;
  }
  std::vector<stream> streams;
  std::uint64_t stored_bytes = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{i} * archive_entry_size);
    if (entry.compressed == 0) continue;
    stream s;
    s.bytes.resize(entry.stored_length);
    if (pread(fd, s.bytes.data(), s.bytes.size(), static_cast<off_t>(entry.data_offset)) !=
        static_cast<ssize_t>(s.bytes.size())) {
      return 1;
    }
    s.gzip = s.bytes.size() >= 2 && s.bytes[0] == 0x1f && s.bytes[1] == 0x8b;
    s.header = deflate_start(s.bytes, s.gzip);
    if (s.header == 0) continue;
    stored_bytes += s.bytes.size();
    streams.push_back(std::move(s));
  }
  close(fd);

  constexpr std::size_t block_size = 20u << 20;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size]);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<double> inflating, checking;
  std::uint64_t inflated = 0;
  std::size_t refused = 0;
  using clock = std::chrono::steady_clock;
  for (int round = 0; round < rounds; ++round) {
    double inflate_seconds = 0, check_seconds = 0;
    inflated = 0;
    refused = 0;
    for (const stream& s : streams) {
      std::size_t produced = 0;
      auto start = clock::now();
      libdeflate_result result =
          s.gzip ? libdeflate_gzip_decompress(decompressor, s.bytes.data(), s.bytes.size(),
                                              block.get(), block_size, &produced)
                 : libdeflate_zlib_decompress(decompressor, s.bytes.data(), s.bytes.size(),
                                              block.get(), block_size, &produced);
      auto middle = clock::now();
      std::size_t consumed = 0;
      bool passed = deflate_passes_zlib_checks(s.bytes.data() + s.header, s.bytes.size() - s.header,
                                               &consumed, stride);
      auto end = clock::now();
      inflate_seconds += std::chrono::duration<double>(middle - start).count();
      check_seconds += std::chrono::duration<double>(end - middle).count();
      if (result == LIBDEFLATE_SUCCESS) inflated += produced;
      if (!passed) ++refused;
    }
    inflating.push_back(inflate_seconds);
    checking.push_back(check_seconds);
  }
  libdeflate_free_decompressor(decompressor);
  const double i = median(inflating), c = median(checking);
  std::printf(
      "%zu compressed entries, %.1f MiB stored, %.1f MiB inflated, %zu refused by the check\n",
      streams.size(), stored_bytes / 1048576.0, inflated / 1048576.0, refused);
  std::printf(
      "medians over %d rounds, stride %llu: inflating %.3f s, checking %.3f s, "
      "check/inflate %.2f\n",
      rounds, static_cast<unsigned long long>(stride), i, c, c / i);
  return 0;
}
