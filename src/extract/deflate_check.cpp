#include "extract/deflate_check.h"

#include <algorithm>
#include <array>
#include <memory>

#include "names/byte_order.h"

// The walk decodes every Huffman codeword, since only that finds where one
// block ends and the next begins, but it keeps no output and no symbol
// values: a table entry says what kind of codeword it is and how many bits
// it takes, extra bits included. Any doubt is answered "no": the caller
// then asks zlib, whose answer is right by definition, so a refusal here
// costs time and never changes a result.

namespace {

// A table entry: bits 0-7 the bits to drop (codeword and extra bits), bits
// 8-12 the kind, bits 16-31 a value (a code-length symbol, the length of a
// length or distance codeword alone, or where a subtable starts). For a
// link, bits 0-7 hold the subtable's index bits. Only the kind that passes
// over has bit 12, so that the chains' loop tells it by one bit.
enum : std::uint32_t {
  passes_over = 1u << 12,
  kind_skip = passes_over | 1u << 8,  // nothing left to check: a literal, or a whole match
  kind_length = 2u << 8,
  kind_end_of_block = 3u << 8,
  kind_distance = 4u << 8,
  kind_symbol = 5u << 8,  // a code-length symbol, its value in bits 16-31
  kind_link = 6u << 8,
  kind_invalid = 7u << 8,
  kind_mask = 0x1Fu << 8,
};

constexpr unsigned max_code_bits = 15;
constexpr unsigned litlen_table_bits = 11;
// Distance codewords are often 9 or 10 bits long; with 10 index bits
// nearly all are found in the primary table, where the chains' loop takes
// them, rather than in a subtable, which sends the chain out of the loop.
constexpr unsigned distance_table_bits = 10;
constexpr unsigned precode_table_bits = 7;  // code-length codes are at most 7 bits

// At most one subtable per codeword longer than the primary table's index.
constexpr std::size_t litlen_table_size =
    (1u << litlen_table_bits) + 286 * (1u << (max_code_bits - litlen_table_bits));
constexpr std::size_t distance_table_size =
    (1u << distance_table_bits) + 30 * (1u << (max_code_bits - distance_table_bits));

constexpr std::uint8_t length_extra_bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t distance_extra_bits[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                  4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                  9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class code_role { code_lengths, literal_length, distance };

std::uint32_t entry_for(code_role role, unsigned symbol, unsigned bits) {
  switch (role) {
    case code_role::code_lengths:
      return kind_symbol | (symbol << 16) | bits;
    case code_role::literal_length:
      if (symbol < 256) return kind_skip | bits;
      if (symbol == 256) return kind_end_of_block | bits;
      // 286 and 287 have codewords only in fixed blocks; zlib refuses them.
      if (symbol > 285) return kind_invalid;
      return kind_length | (bits << 16) | (bits + length_extra_bits[symbol - 257]);
    case code_role::distance:
      if (symbol > 29) return kind_invalid;  // 30 and 31, as above
      return kind_distance | (bits << 16) | (bits + distance_extra_bits[symbol]);
  }
  return kind_invalid;
}

// The low `bits` bits of code (at most 16) in the opposite order.
unsigned reverse_bits(unsigned code, unsigned bits) {
  static constexpr std::array<std::uint8_t, 256> byte_reversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = 0;
      for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      table[i] = static_cast<std::uint8_t>(r);
    }
    return table;
  }();
  unsigned reversed =
      (unsigned{byte_reversed[code & 0xFF]} << 8) | byte_reversed[(code >> 8) & 0xFF];
  return reversed >> (16 - bits);
}

// Where the primary table holds the codewords of lengths shorter than its
// index: each as its bits reversed, with the codeword's length in bits 16
// and up. join_matches visits these entries alone.
struct short_lengths {
  std::array<std::uint32_t, 29> codewords;
  unsigned count = 0;
};

// Builds the decode table of a canonical Huffman code with zlib's rules:
// an over-subscribed code is refused; an incomplete one is refused too,
// except that a literal/length or distance code may be a single codeword
// of one bit, and a distance code may be empty (zlib then refuses any
// distance, and the unused bit pattern, when they are decoded). False when
// zlib would refuse the code.
bool build_table(const std::uint8_t* lengths, unsigned count, code_role role, unsigned table_bits,
                 std::uint32_t* table, std::size_t capacity,
                 short_lengths* lengths_found = nullptr) {
  if (lengths_found != nullptr) lengths_found->count = 0;
  std::array<unsigned, max_code_bits + 1> per_length{};
  for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
  unsigned longest = 0;
  for (unsigned bits = 1; bits <= max_code_bits; ++bits) {
    if (per_length[bits] != 0) longest = bits;
  }

  int left = 1;
  for (unsigned bits = 1; bits <= max_code_bits; ++bits) {
    left = left * 2 - static_cast<int>(per_length[bits]);
    if (left < 0) return false;
  }
  const std::size_t primary = std::size_t{1} << table_bits;
  if (left > 0) {
    bool allowed = role == code_role::distance         ? longest <= 1
                   : role == code_role::literal_length ? longest == 1
                                                       : false;
    if (!allowed) return false;
    for (std::size_t i = 0; i < primary; ++i) table[i] = kind_invalid;
    if (longest == 0) return true;
  }

  std::array<unsigned, max_code_bits + 2> next_slot{};
  for (unsigned bits = 1; bits <= max_code_bits; ++bits) {
    next_slot[bits + 1] = next_slot[bits] + per_length[bits];
  }
  std::array<std::uint16_t, 320> sorted{};
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] != 0) sorted[next_slot[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }

  const unsigned sub_bits = longest > table_bits ? longest - table_bits : 0;
  std::size_t next_subtable = primary;
  unsigned current_prefix = ~0u;
  std::size_t subtable = 0;
  unsigned code = 0;
  unsigned index = 0;
  for (unsigned bits = 1; bits <= longest; ++bits, code <<= 1) {
    for (unsigned n = 0; n < per_length[bits]; ++n, ++code) {
      const unsigned symbol = sorted[index++];
      std::uint32_t entry = entry_for(role, symbol, bits);
      unsigned reversed = reverse_bits(code, bits);
      if (lengths_found != nullptr && (entry & kind_mask) == kind_length && bits < table_bits) {
        lengths_found->codewords[lengths_found->count++] = reversed | (bits << 16);
      }
      if (bits <= table_bits) {
        for (std::size_t i = reversed; i < primary; i += std::size_t{1} << bits) table[i] = entry;
        continue;
      }
      unsigned prefix = reversed & static_cast<unsigned>(primary - 1);
      if (prefix != current_prefix) {
        if (next_subtable + (std::size_t{1} << sub_bits) > capacity) return false;
        current_prefix = prefix;
        subtable = next_subtable;
        next_subtable += std::size_t{1} << sub_bits;
        table[prefix] = kind_link | static_cast<std::uint32_t>(subtable << 16) | sub_bits;
      }
      for (std::size_t i = reversed >> table_bits; i < (std::size_t{1} << sub_bits);
           i += std::size_t{1} << (bits - table_bits)) {
        table[subtable + i] = entry;
      }
    }
  }
  return true;
}

// Bits are taken from the low end of a 64-bit buffer. Past the end of the
// data zero bytes stand in, counted, so that a stream which runs out is
// found as soon as one of them is used.
struct bit_reader {
  const std::uint8_t* begin;
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint64_t bits = 0;
  unsigned available = 0;  // always below 64
  std::size_t padding = 0;

  // At least 56 bits available afterwards; false once the stream has used
  // a byte past the end of the data.
  bool refill() {
    if (end - next >= 8) {
      // Whole bytes are counted in; bits above `available` are the bytes
      // that follow, which the next load puts in the same place.
      bits |= load_le64(next) << available;
      next += (63 - available) >> 3;
      available |= 56;
      return true;
    }
    while (available < 56) {
      std::uint64_t byte = 0;
      if (next < end) {
        byte = *next++;
      } else {
        ++padding;
      }
      bits |= byte << available;
      available += 8;
    }
    return available >= 8 * padding;
  }

  std::uint32_t peek(unsigned n) const {
    return static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
  }
  void drop(unsigned n) {
    bits >>= n;
    available -= n;
  }
  std::uint32_t take(unsigned n) {
    std::uint32_t value = peek(n);
    drop(n);
    return value;
  }
  bool overran() const { return available < 8 * padding; }
  std::size_t bytes_used() const {
    std::size_t used_bits = static_cast<std::size_t>(next - begin + padding) * 8 - available;
    return (used_bits + 7) / 8;
  }
};

std::uint32_t decode(const std::uint32_t* table, unsigned table_bits, const bit_reader& in) {
  std::uint32_t entry = table[in.peek(table_bits)];
  if ((entry & kind_mask) == kind_link) {
    entry = table[(entry >> 16) +
                  ((in.bits >> table_bits) & ((std::uint64_t{1} << (entry & 0xFF)) - 1))];
  }
  return entry;
}

struct block_tables {
  std::array<std::uint32_t, litlen_table_size> litlen;
  std::array<std::uint32_t, distance_table_size> distance;
  short_lengths lengths;  // of the literal/length code
};

// Only the bits codewords take matter here, so a primary literal/length
// entry for a length whose extra bits and distance codeword lie within its
// index bits can take the distance, with its extra bits, as well; one with
// an invalid distance is left for the walk to refuse. Most matches then
// cost one lookup, like literals, and the walk rarely has to tell the two
// apart. (Joining runs of literals the same way gains nothing measurable.)
void join_matches(block_tables& tables) {
  std::uint32_t* litlen = tables.litlen.data();
  const std::uint32_t* distance = tables.distance.data();
  constexpr std::size_t primary = std::size_t{1} << litlen_table_bits;
  for (unsigned n = 0; n < tables.lengths.count; ++n) {
    const std::uint32_t codeword = tables.lengths.codewords[n];
    const unsigned bits = codeword >> 16;
    for (std::size_t i = codeword & 0xFFFF; i < primary; i += std::size_t{1} << bits) {
      std::uint32_t entry = litlen[i];
      unsigned used = entry & 0xFF;  // the length's codeword and extra bits
      if (used >= litlen_table_bits) continue;
      std::uint32_t d = distance[(i >> used) & ((std::size_t{1} << distance_table_bits) - 1)];
      if ((d & kind_mask) != kind_distance) continue;
      if (used + ((d >> 16) & 0xFF) > litlen_table_bits) continue;
      litlen[i] = kind_skip | (used + (d & 0xFF));
    }
  }
}

// The fixed code, built once: lengths 8, 9, 7 and 8 for the literal/length
// symbols 0-143, 144-255, 256-279 and 280-287, and 5 for all 32 distances.
const block_tables& fixed_tables() {
  // Built on the heap, as the dynamic tables are, never in a stack frame.
  static const block_tables* const tables = [] {
    auto t = std::make_unique<block_tables>();
    std::array<std::uint8_t, 288> litlen{};
    for (unsigned s = 0; s < 288; ++s) litlen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::array<std::uint8_t, 32> distance{};
    distance.fill(5);
    build_table(litlen.data(), 288, code_role::literal_length, litlen_table_bits, t->litlen.data(),
                t->litlen.size(), &t->lengths);
    build_table(distance.data(), 32, code_role::distance, distance_table_bits, t->distance.data(),
                t->distance.size());
    join_matches(*t);
    return t.release();
  }();
  return *tables;
}

// Reads a dynamic block's header into tables; false where zlib refuses it.
bool read_dynamic_header(bit_reader& in, block_tables& tables) {
  if (!in.refill()) return false;
  unsigned literal_count = in.take(5) + 257;
  unsigned distance_count = in.take(5) + 1;
  unsigned code_length_count = in.take(4) + 4;
  if (literal_count > 286 || distance_count > 30) return false;

  std::array<std::uint8_t, 19> code_length_lengths{};
  for (unsigned i = 0; i < code_length_count; ++i) {
    if (in.available < 3 && !in.refill()) return false;
    code_length_lengths[code_length_order[i]] = static_cast<std::uint8_t>(in.take(3));
  }
  std::array<std::uint32_t, 1u << precode_table_bits> precode{};
  if (!build_table(code_length_lengths.data(), 19, code_role::code_lengths, precode_table_bits,
                   precode.data(), precode.size())) {
    return false;
  }

  std::array<std::uint8_t, 286 + 30> lengths{};
  const unsigned total = literal_count + distance_count;
  unsigned have = 0;
  while (have < total) {
    if (!in.refill()) return false;
    std::uint32_t entry = precode[in.peek(precode_table_bits)];
    in.drop(entry & 0xFF);
    unsigned symbol = entry >> 16;
    if (symbol < 16) {
      lengths[have++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    unsigned copies;
    if (symbol == 16) {
      if (have == 0) return false;
      repeated = lengths[have - 1];
      copies = 3 + in.take(2);
    } else if (symbol == 17) {
      copies = 3 + in.take(3);
    } else {
      copies = 11 + in.take(7);
    }
    if (have + copies > total) return false;
    while (copies-- > 0) lengths[have++] = repeated;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  if (!build_table(lengths.data(), literal_count, code_role::literal_length, litlen_table_bits,
                   tables.litlen.data(), tables.litlen.size(), &tables.lengths) ||
      !build_table(lengths.data() + literal_count, distance_count, code_role::distance,
                   distance_table_bits, tables.distance.data(), tables.distance.size())) {
    return false;
  }
  join_matches(tables);
  return true;
}

enum class walk_end { running, end_of_block, refused };

// One codeword (a length with its distance), the reader at its start.
walk_end one_codeword(bit_reader& in, const block_tables& tables) {
  if (!in.refill()) return walk_end::refused;
  std::uint32_t entry = decode(tables.litlen.data(), litlen_table_bits, in);
  std::uint32_t kind = entry & kind_mask;
  if (kind == kind_skip) {
    in.drop(entry & 0xFF);
    return walk_end::running;
  }
  if (kind == kind_length) {
    in.drop(entry & 0xFF);
    std::uint32_t d = decode(tables.distance.data(), distance_table_bits, in);
    if ((d & kind_mask) != kind_distance) return walk_end::refused;
    in.drop(d & 0xFF);
    return walk_end::running;
  }
  if (kind == kind_end_of_block) {
    in.drop(entry & 0xFF);
    return in.overran() ? walk_end::refused : walk_end::end_of_block;
  }
  return walk_end::refused;
}

// One or two codewords: a refill leaves at least 56 bits, enough for a
// length and its distance (20 + 28), and for two entries the walk passes
// over (a literal of at most 11 bits, or a joined match: its codewords
// within 11 bits and at most 13 extra bits) with the second one's lookup.
// Refilling once for two codewords keeps the loads of the data off the
// chain that runs from one lookup to the next.
inline walk_end step(bit_reader& in, const block_tables& tables) {
  if (!in.refill()) return walk_end::refused;
  const std::uint32_t* litlen = tables.litlen.data();
  std::uint32_t entry = litlen[in.peek(litlen_table_bits)];
  if ((entry & kind_mask) == kind_skip) {
    in.drop(entry & 0xFF);
    entry = litlen[in.peek(litlen_table_bits)];
    if ((entry & kind_mask) == kind_skip) {
      in.drop(entry & 0xFF);
      return walk_end::running;
    }
  }
  return one_codeword(in, tables);
}

// A block is walked by one chain of lookups from its start, the truth, and
// two more, the helpers, started a stride and two strides further on,
// which run beside it so that the processor overlaps the chains' lookups.
// A chain started in the middle of a codeword reads nonsense at first, but
// Huffman codes fall back into step within a few codewords: from then on
// its codeword starts are the truth's. A helper keeps the positions of its
// first codewords; when the truth gets there and stands exactly on one of
// them, what follows is the same walk of the same bits with the same
// tables, so the truth takes the helper's state (wherever it has got to,
// its end of block or refusal included) and skips what the helper has
// walked. A helper the truth never meets on a kept position is dropped and
// the truth walks on alone: the helpers change how fast the walk is, never
// where it ends or what it answers.
constexpr unsigned kept_positions = 64;
constexpr std::uint64_t second_margin_bits = 256;

struct helper {
  bit_reader in;
  walk_end end = walk_end::running;
  bool started = false;
  std::uint64_t start = 0;
  std::uint64_t stop = ~std::uint64_t{0};  // where it stops stepping
  unsigned kept = 0;
  std::array<std::uint64_t, kept_positions> positions;
};

std::uint64_t bit_position(const bit_reader& in) {
  return static_cast<std::uint64_t>(in.next - in.begin + static_cast<std::ptrdiff_t>(in.padding)) *
             8 -
         in.available;
}

// Starts a helper at bit position `at` of the truth's data and walks its
// first codewords, keeping where each begins.
void start_helper(helper& h, const bit_reader& truth, std::uint64_t at, std::uint64_t stride,
                  const block_tables& tables) {
  h.started = false;
  // Only where a whole stride of data is left beyond it: near the end the
  // truth gets there about as soon.
  const auto length = static_cast<std::uint64_t>(truth.end - truth.begin);
  if (stride == 0 || at / 8 + stride / 8 >= length) return;
  h.started = true;
  h.start = at;
  h.stop = ~std::uint64_t{0};
  h.in = bit_reader{truth.begin, truth.begin + at / 8, truth.end};
  h.in.refill();
  h.in.drop(static_cast<unsigned>(at & 7));
  h.end = walk_end::running;
  h.kept = 0;
  while (h.kept < kept_positions) {
    h.positions[h.kept++] = bit_position(h.in);
    h.end = one_codeword(h.in, tables);
    if (h.end != walk_end::running) break;
  }
}

// One chain's codewords in the chains' loops, its reader's changing
// fields passed one by one so that they stay in registers: after a refill,
// one or two codewords passed over, or a length with its distance. False,
// with the reader where it was, for what the loop leaves to one_codeword (a
// subtable, an end of block, a refusal).
//
// Only the low byte of `available` counts here: whole entries are taken
// from it, which leaves their bits 8 and up as a borrow above that byte
// and the byte itself exact, one instruction where masking first takes
// two. Every use reads the byte alone.
inline bool fast_codewords(const std::uint8_t*& next, std::uint64_t& bits, unsigned& available,
                           const std::uint32_t* litlen, const std::uint32_t* distance) {
  constexpr std::uint32_t litlen_mask = (1u << litlen_table_bits) - 1;
  constexpr std::uint32_t distance_mask = (1u << distance_table_bits) - 1;
  // The byte is below 64, so `& 63` reads it, and costs nothing: a 64-bit
  // shift takes its count modulo 64.
  bits |= load_le64(next) << (available & 63);
  next += 7 - ((available >> 3) & 7);
  available |= 56;
  // An entry's bits to drop are below 64 as well.
  std::uint32_t entry = litlen[bits & litlen_mask];
  if ((entry & passes_over) != 0) {
    bits >>= entry & 63;
    available -= entry;
    // A second one needs at most 24 of the 32 bits left and 11 to look up;
    // anything else waits for the next refill.
    entry = litlen[bits & litlen_mask];
    if ((entry & passes_over) != 0) {
      bits >>= entry & 63;
      available -= entry;
    }
    return true;
  }
  if ((entry & kind_mask) != kind_length) return false;
  // At most 16 bits (an 11-bit codeword, 5 extra) and 23 for the distance
  // (10 and 13): 39 of the 56.
  const unsigned length_bits = entry & 0xFF;
  const std::uint32_t d = distance[(bits >> length_bits) & distance_mask];
  if ((d & kind_mask) != kind_distance) return false;
  bits >>= length_bits + (d & 0xFF);
  available -= length_bits + (d & 0xFF);
  return true;
}

// The chain's fields the loop below changes, kept in registers; of
// `available` only the low byte counts, as above.
struct chain_fields {
  const std::uint8_t* next;
  std::uint64_t bits;
  unsigned available;
};

// The most bits one call of fast_codewords moves a chain on: two entries
// passed over, each a literal of at most 11 bits or a joined match (its
// codewords within 11 bits, at most 13 extra bits), or a length with its
// distance (39 bits).
constexpr std::uint64_t most_bits_per_call = 2 * (litlen_table_bits + 13);

// How many calls of fast_codewords a chain at bit position `at` can make
// before reaching bit position `limit`: none once it is there, and every
// call but the last starts below the limit.
std::uint64_t calls_before(std::uint64_t at, std::uint64_t limit) {
  return at < limit ? (limit - at - 1) / most_bits_per_call + 1 : 0;
}

// The truth and one or two helpers side by side, while at least 8 bytes
// of data are left to each. Returns when the truth reaches bit position
// `until`, the first helper `helper_until`, or any chain meets what
// fast_codewords leaves, which the caller then decodes; the readers stand
// at codeword starts. second is null for two chains.
//
// The bounds are not tested call by call: how many calls each chain can
// make before its bound, or before it could read past the data, is worked
// out once for a run of calls, which then go without a test but the one
// for what the loop leaves.
template <bool three>
void run_chains(bit_reader& truth, bit_reader& first, bit_reader* second,
                const block_tables& tables, std::uint64_t until, std::uint64_t helper_until) {
  bit_reader* const readers[3] = {&truth, &first, second};
  constexpr unsigned count = three ? 3 : 2;
  for (unsigned c = 0; c < count; ++c) {
    if (readers[c]->padding != 0) return;
  }
  const std::uint32_t* litlen = tables.litlen.data();
  const std::uint32_t* distance = tables.distance.data();
  const std::uint8_t* const begin = truth.begin;
  const std::uint8_t* const end = truth.end;
  chain_fields a{truth.next, truth.bits, truth.available};
  chain_fields b{first.next, first.bits, first.available};
  chain_fields c{};
  if constexpr (three) c = {second->next, second->bits, second->available};
  const auto position = [begin](const chain_fields& chain) {
    return static_cast<std::uint64_t>(chain.next - begin) * 8 - (chain.available & 0xFF);
  };
  // A refill at bit position p loads 8 bytes from (p + available) / 8 on,
  // available below 64: all within the data while p + 63 is at most the
  // bit position of the last 8 bytes' start, that is p < room_limit.
  const auto length = static_cast<std::uint64_t>(end - begin);
  const std::uint64_t room_limit = length >= 16 ? (length - 8) * 8 - 62 : 0;
  const auto codewords = [litlen, distance](chain_fields& chain) {
    return fast_codewords(chain.next, chain.bits, chain.available, litlen, distance);
  };
  for (;;) {
    const std::uint64_t at_a = position(a);
    const std::uint64_t at_b = position(b);
    std::uint64_t calls = std::min({calls_before(at_a, std::min(until, room_limit)),
                                    calls_before(at_b, std::min(helper_until, room_limit))});
    if constexpr (three) calls = std::min(calls, calls_before(position(c), room_limit));
    if (calls == 0) break;
    bool left = false;
    for (; calls > 0; --calls) {
      if (!codewords(a) || !codewords(b)) {
        left = true;
        break;
      }
      if constexpr (three) {
        if (!codewords(c)) {
          left = true;
          break;
        }
      }
    }
    if (left) break;
  }
  truth.next = a.next;
  truth.bits = a.bits;
  truth.available = a.available & 0xFF;
  first.next = b.next;
  first.bits = b.bits;
  first.available = b.available & 0xFF;
  if constexpr (three) {
    second->next = c.next;
    second->bits = c.bits;
    second->available = c.available & 0xFF;
  }
}

// Whether a helper still steps beside the truth: running, and not so near
// the data's end that the loops above would stop at once. One that stops
// stepping keeps its place, where the truth may still meet it.
bool stepping(const helper* h) {
  return h != nullptr && h->started && h->end == walk_end::running && h->in.padding == 0 &&
         h->in.end - h->in.next >= 8 && bit_position(h->in) < h->stop;
}

// The truth to the start of helper h, h and `also` (when given) stepping
// beside it.
walk_end walk_to(bit_reader& truth, helper& h, helper* also, const block_tables& tables) {
  while (bit_position(truth) < h.start) {
    const bool first = stepping(&h);
    const bool second = stepping(also);
    if (first && second) {
      run_chains<true>(truth, h.in, &also->in, tables, h.start, h.stop);
    } else if (first || second) {
      helper& other = first ? h : *also;
      run_chains<false>(truth, other.in, nullptr, tables, h.start, other.stop);
    } else {
      walk_end result = step(truth, tables);
      if (result != walk_end::running) return result;
      continue;
    }
    if (bit_position(truth) >= h.start) break;
    // A chain met what the loops leave: one codeword each.
    walk_end result = one_codeword(truth, tables);
    if (result != walk_end::running) return result;
    if (first) h.end = one_codeword(h.in, tables);
    if (second) also->end = one_codeword(also->in, tables);
  }
  return walk_end::running;
}

// The truth at or just past h's start: codeword by codeword, it looks for
// its own position among the helper's, and takes the helper's state where
// it finds it; past them all, the helper is dropped.
walk_end meet(bit_reader& truth, const helper& h, const block_tables& tables) {
  unsigned k = 0;
  for (;;) {
    const std::uint64_t at = bit_position(truth);
    while (k < h.kept && h.positions[k] < at) ++k;
    if (k == h.kept) return walk_end::running;
    if (h.positions[k] == at) {
      truth = h.in;
      return h.end;
    }
    walk_end result = one_codeword(truth, tables);
    if (result != walk_end::running) return result;
  }
}

// Walks one Huffman-coded block's symbols up to its end-of-block code.
bool walk_symbols(bit_reader& reader, const block_tables& tables, std::uint64_t stride) {
  bit_reader truth = reader;
  helper first;
  helper second;
  walk_end result = walk_end::running;
  while (result == walk_end::running) {
    // Two helpers, a stride and two strides ahead: the three chains cover
    // about three strides in the time the truth alone takes for one.
    start_helper(first, truth, bit_position(truth) + stride, stride, tables);
    if (!first.started) {
      while (result == walk_end::running) result = step(truth, tables);
      break;
    }
    start_helper(second, truth, first.start + stride, stride, tables);
    // The first stops a little past the second's start, so that the truth,
    // once it has taken the first's place, stands among the second's kept
    // positions rather than past them.
    if (second.started) first.stop = second.start + second_margin_bits;
    result = walk_to(truth, first, second.started ? &second : nullptr, tables);
    if (result == walk_end::running) result = meet(truth, first, tables);
    if (result == walk_end::running && second.started) {
      result = walk_to(truth, second, nullptr, tables);
      if (result == walk_end::running) result = meet(truth, second, tables);
    }
  }
  reader = truth;
  return result == walk_end::end_of_block;
}

// A stored block: to the byte boundary, then LEN, its complement, and LEN
// bytes. The bit buffer is emptied and reading goes on from the bytes.
bool skip_stored_block(bit_reader& in) {
  in.drop(in.available & 7);
  std::size_t at = in.bytes_used();
  if (in.overran() || in.end - in.begin - static_cast<std::ptrdiff_t>(at) < 4) return false;
  const std::uint8_t* header = in.begin + at;
  std::uint16_t length = load_le16(header);
  if (static_cast<std::uint16_t>(~load_le16(header + 2)) != length) return false;
  if (static_cast<std::size_t>(in.end - header) - 4 < length) return false;
  in.next = header + 4 + length;
  in.bits = 0;
  in.available = 0;
  in.padding = 0;
  return true;
}

}  // namespace

bool deflate_passes_zlib_checks(const std::uint8_t* data, std::size_t length,
                                std::size_t* consumed) {
  return deflate_passes_zlib_checks(data, length, consumed, deflate_check_stride_bits);
}

bool deflate_passes_zlib_checks(const std::uint8_t* data, std::size_t length, std::size_t* consumed,
                                std::uint64_t helper_stride_bits) {
  bit_reader in{data, data, data + length};
  // About 42 KiB of tables: kept off the stack, which on the thread that
  // prepares entries may be as small as the user's limit makes it, and
  // made once per thread rather than once per stream.
  thread_local const std::unique_ptr<block_tables> tables(new block_tables);
  block_tables& dynamic = *tables;
  for (;;) {
    if (!in.refill()) return false;
    unsigned last = in.take(1);
    unsigned type = in.take(2);
    bool ok = false;
    if (type == 0) {
      ok = skip_stored_block(in);
    } else if (type == 1) {
      ok = walk_symbols(in, fixed_tables(), helper_stride_bits);
    } else if (type == 2) {
      ok = read_dynamic_header(in, dynamic) && walk_symbols(in, dynamic, helper_stride_bits);
    }
    if (!ok || in.overran()) return false;
    if (last == 1) break;
  }
  *consumed = in.bytes_used();
  return true;
}
