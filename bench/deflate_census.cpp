// What the deflate check walks on an archive: its compressed entries'
// deflate data read bit by bit with a plain canonical decoder, counted by
// block type:
//   deflate_census ARCHIVE
// prints, for stored, fixed and dynamic blocks, how many there are, the
// data they take, their literals and matches, the literal codewords by
// length, and how many matches have their length codeword, its extra bits
// and the distance codeword within 11 bits (the matches the walk's table
// takes in one lookup), and how many dynamic blocks repeat the code
// lengths of the one before them. Entries that do not walk to their end are counted
// apart. Slow, and meant to be: it shares no code with the walk.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "archive/archive_format.h"
#include "names/byte_order.h"

namespace {

struct bits_in {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;  // in bits
  bool past_end = false;
  unsigned take(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i, ++at) {
      if (at / 8 >= size) {
        past_end = true;
        return 0;
      }
      value |= ((data[at / 8] >> (at % 8)) & 1u) << i;
    }
    return value;
  }
};

// A canonical code, decoded a bit at a time; -1 for a pattern it lacks.
struct code {
  std::array<int, 16> per_length{};
  std::vector<int> symbols;
  void build(const std::uint8_t* lengths, int count) {
    per_length.fill(0);
    for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    std::array<int, 16> offset{};
    for (int n = 1; n < 16; ++n) offset[n] = offset[n - 1] + per_length[n - 1];
    symbols.assign(static_cast<std::size_t>(count), 0);
    for (int s = 0; s < count; ++s) {
      if (lengths[s] != 0) symbols[static_cast<std::size_t>(offset[lengths[s]]++)] = s;
    }
  }
  int decode(bits_in& in) const {
    int value = 0, first = 0, index = 0;
    for (int n = 1; n < 16; ++n) {
      value |= static_cast<int>(in.take(1));
      if (in.past_end) return -1;
      if (value - first < per_length[n]) {
        return symbols[static_cast<std::size_t>(index + value - first)];
      }
      index += per_length[n];
      first = (first + per_length[n]) << 1;
      value <<= 1;
    }
    return -1;
  }
};

constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

struct census {
  std::array<std::uint64_t, 3> blocks{}, bits{}, literals{}, matches{};
  std::array<std::uint64_t, 16> literal_lengths{};
  std::uint64_t header_bits = 0, joinable = 0, not_walked = 0;
  // Dynamic blocks whose code lengths are those of the dynamic block
  // before them in the same stream.
  std::uint64_t same_code = 0;
};

// False when the data do not walk to the end of a final block.
bool walk(const std::uint8_t* data, std::size_t size, census& c) {
  bits_in in{data, size};
  unsigned last = 0;
  std::vector<std::uint8_t> previous_code;
  do {
    const std::size_t start = in.at;
    last = in.take(1);
    const unsigned type = in.take(2);
    if (in.past_end || type == 3) return false;
    if (type == 0) {
      in.at = (in.at + 7) & ~std::size_t{7};
      const unsigned length = in.take(16);
      in.take(16);
      in.at += 8 * std::size_t{length};
      if (in.past_end || in.at > 8 * size) return false;
      ++c.blocks[0];
      c.bits[0] += in.at - start;
      continue;
    }
    std::array<std::uint8_t, 320> lengths{};  // literal/length at 0, distance at 288
    int literal_count = 288, distance_count = 32;
    if (type == 1) {
      for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      for (int s = 0; s < 32; ++s) lengths[288 + s] = 5;
    } else {
      literal_count = static_cast<int>(in.take(5)) + 257;
      distance_count = static_cast<int>(in.take(5)) + 1;
      const int code_length_count = static_cast<int>(in.take(4)) + 4;
      std::array<std::uint8_t, 19> code_lengths{};
      for (int i = 0; i < code_length_count; ++i) {
        code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(in.take(3));
      }
      code precode;
      precode.build(code_lengths.data(), 19);
      std::array<std::uint8_t, 320> read{};
      const int total = literal_count + distance_count;
      int have = 0;
      while (have < total) {
        const int symbol = precode.decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
          read[have++] = static_cast<std::uint8_t>(symbol);
          continue;
        }
        if (symbol == 16 && have == 0) return false;
        const std::uint8_t value = symbol == 16 ? read[have - 1] : 0;
        int copies = symbol == 16   ? 3 + in.take(2)
                     : symbol == 17 ? 3 + in.take(3)
                                    : 11 + in.take(7);
        if (have + copies > total || have + copies > 316) return false;
        while (copies-- > 0) read[have++] = value;
      }
      for (int s = 0; s < literal_count; ++s) lengths[s] = read[s];
      for (int s = 0; s < distance_count; ++s) lengths[288 + s] = read[literal_count + s];
      c.header_bits += in.at - start;
      std::vector<std::uint8_t> this_code(read.begin(), read.begin() + total);
      this_code.push_back(static_cast<std::uint8_t>(literal_count - 257));
      if (this_code == previous_code) ++c.same_code;
      previous_code = std::move(this_code);
    }
    code litlen, distance;
    litlen.build(lengths.data(), literal_count);
    distance.build(lengths.data() + 288, distance_count);
    for (;;) {
      const int symbol = litlen.decode(in);
      if (symbol < 0 || symbol > 285) return false;
      if (symbol < 256) {
        ++c.literals[type];
        ++c.literal_lengths[lengths[symbol]];
        continue;
      }
      if (symbol == 256) break;
      ++c.matches[type];
      in.take(length_extra[symbol - 257]);
      const int d = distance.decode(in);
      if (d < 0 || d > 29) return false;
      in.take(distance_extra[d]);
      if (lengths[symbol] + length_extra[symbol - 257] + lengths[288 + d] <= 11) ++c.joinable;
    }
    if (in.past_end) return false;
    ++c.blocks[type];
    c.bits[type] += in.at - start;
  } while (last == 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
    return 2;
  }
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
  census c;
  for (std::uint32_t i = 0; i < count; ++i) {
    archive_entry entry = parse_archive_entry(table.data() + std::size_t{i} * archive_entry_size);
    if (entry.compressed == 0) continue;
    std::vector<std::uint8_t> b(entry.stored_length);
    if (pread(fd, b.data(), b.size(), static_cast<off_t>(entry.data_offset)) !=
        static_cast<ssize_t>(b.size())) {
      return 1;
    }
    // The deflate data behind a zlib header or a gzip member's header.
    std::size_t at = 2;
    if (b.size() >= 10 && b[0] == 0x1f && b[1] == 0x8b) {
      at = 10;
      if ((b[3] & 0x04) != 0) at = b.size() >= 12 ? 12 + load_le16(b.data() + 10) : b.size();
      for (std::uint8_t flag : {0x08, 0x10}) {
        if ((b[3] & flag) == 0) continue;
        while (at < b.size() && b[at] != 0) ++at;
        ++at;
      }
      if ((b[3] & 0x02) != 0) at += 2;
    }
    if (at >= b.size() || !walk(b.data() + at, b.size() - at, c)) ++c.not_walked;
  }
  close(fd);
  const char* names[3] = {"stored", "fixed", "dynamic"};
  for (int t = 0; t < 3; ++t) {
    std::printf("%-8s %7llu blocks %8.1f MiB %11llu literals %10llu matches\n", names[t],
                static_cast<unsigned long long>(c.blocks[t]), c.bits[t] / 8 / 1048576.0,
                static_cast<unsigned long long>(c.literals[t]),
                static_cast<unsigned long long>(c.matches[t]));
  }
  std::printf("dynamic headers %.1f MiB; matches within 11 bits %llu; entries not walked %llu\n",
              c.header_bits / 8 / 1048576.0, static_cast<unsigned long long>(c.joinable),
              static_cast<unsigned long long>(c.not_walked));
  std::printf("dynamic blocks with the code lengths of the one before: %llu\n",
              static_cast<unsigned long long>(c.same_code));
  std::printf("literal codewords by length:");
  for (int n = 1; n < 16; ++n) {
    if (c.literal_lengths[n] != 0) {
      std::printf(" %d:%llu", n, static_cast<unsigned long long>(c.literal_lengths[n]));
    }
  }
  std::printf("\n");
  return 0;
}
