// Writes a benchmark archive, deterministically from a seed:
//   make_bench_archive OUTPUT [SEED [ENTRIES [SHAPE]]]
// SHAPE "mixed" (the default): about 1,000 entries (ENTRIES, when given),
// about 1 GiB inflated (a megabyte an entry): DXT1/DXT5 texture containers
// with semi-random blocks, ARGB8 containers up to 2048 x 2048 with and
// without the swizzle mark, text-like files and small files; most are zlib
// or gzip at levels 1 to 9, some stored.
// SHAPE "game": shaped like a game's archive, about 290 entries and 300 MiB
// inflated: a third are texture containers of 1 to 4 MiB (DXT1, DXT5 and
// ARGB8, half of those swizzled), the rest model-like binary data of
// 192 KiB to 1.2 MiB and small scripts; every entry is zlib or
// gzip, mostly at level 6 or 9, as a game's packer leaves them.
// SHAPE "tiny": a million entries (ENTRIES, when given) of 8 stored bytes
// each, side by side, where the run's cost is its files alone.
// Entries are made on a few threads (each from its own index and the seed,
// so the file does not depend on the thread count) and written in order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "phyr_builder.h"

namespace {

struct random_bits {
  std::uint64_t state;
  explicit random_bits(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

constexpr std::uint32_t tag_offset = 256;  // where every container's tag sits

// A PHYR container with its tag at tag_offset and the texture data right
// after the tag (build_phyr's layout), then a short tail as real containers
// have: the converter must stop at the data's end.
bytes phyr_container(const char* tag, std::uint32_t width, std::uint32_t height,
                     std::uint32_t swizzle_mark, bytes texture) {
  bytes out = build_phyr({.tag = tag,
                          .width = width,
                          .height = height,
                          .swizzle_mark = swizzle_mark,
                          .data = std::move(texture),
                          .tag_offset = tag_offset});
  append(out, to_bytes("PHYR tail: resource table follows"));
  return out;
}

// DXT blocks: endpoint colours drift smoothly across the image, indices are
// mostly random with runs of flat blocks, as in real block-compressed art.
bytes dxt_blocks(random_bits& rng, std::uint32_t width, std::uint32_t height, bool dxt5) {
  std::size_t blocks = std::size_t{(width + 3) / 4} * ((height + 3) / 4);
  bytes out;
  out.reserve(blocks * (dxt5 ? 16 : 8));
  std::uint32_t colour = rng.next();
  for (std::size_t b = 0; b < blocks; ++b) {
    if ((b & 15) == 0) colour += rng.below(64);
    bool flat = rng.below(8) == 0;
    if (dxt5) {
      out.push_back(static_cast<std::uint8_t>(0xff));
      out.push_back(static_cast<std::uint8_t>(colour >> 3));
      for (int i = 0; i < 6; ++i) out.push_back(flat ? 0 : static_cast<std::uint8_t>(rng.next()));
    }
    std::uint16_t c0 = static_cast<std::uint16_t>(colour);
    std::uint16_t c1 = static_cast<std::uint16_t>(colour + 0x0841 * rng.below(4));
    out.push_back(static_cast<std::uint8_t>(c0));
    out.push_back(static_cast<std::uint8_t>(c0 >> 8));
    out.push_back(static_cast<std::uint8_t>(c1));
    out.push_back(static_cast<std::uint8_t>(c1 >> 8));
    std::uint32_t indices = flat ? 0 : rng.next();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
  }
  return out;
}

// ARGB8 pixels: gradients with a little noise.
bytes argb8_pixels(random_bits& rng, std::uint32_t width, std::uint32_t height) {
  bytes out(std::size_t{width} * height * 4);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t noise = rng.below(16) == 0 ? rng.below(8) : 0;
      out[i++] = 0xff;
      out[i++] = static_cast<std::uint8_t>(x * 255 / width + noise);
      out[i++] = static_cast<std::uint8_t>(y * 255 / height);
      out[i++] = static_cast<std::uint8_t>((x + y) / 8 + noise);
    }
  }
  return out;
}

// Text: log-like lines from a small vocabulary, with numbers.
bytes text_like(random_bits& rng, std::size_t size) {
  static const char* words[] = {"load",   "texture",  "mesh",    "sound", "script", "level",
                                "actor",  "warning:", "missing", "cache", "frame",  "=",
                                "{",      "}",        "true",    "false", "null",   "player",
                                "camera", "shader",   "vertex"};
  bytes out;
  out.reserve(size + 64);
  while (out.size() < size) {
    std::string line = std::to_string(rng.below(100000)) + " ";
    for (std::uint32_t w = rng.below(10) + 2; w > 0; --w) {
      line += words[rng.below(21)];
      line += rng.below(5) == 0 ? std::to_string(rng.below(4096)) + " " : " ";
    }
    line += "\n";
    for (char c : line) out.push_back(static_cast<std::uint8_t>(c));
  }
  out.resize(size);
  return out;
}

std::uint32_t texture_side(random_bits& rng, std::uint32_t max_log2) {
  return 1u << (7 + rng.below(max_log2 - 6));  // 128 .. 2^max_log2
}

struct made_entry {
  std::string name;
  bytes data;
  packing pack;
  int level;
};

made_entry make_entry(std::uint64_t seed, std::uint32_t index) {
  random_bits rng(seed * 1000003 + index);
  made_entry entry;
  std::uint32_t kind = rng.below(100);
  char number[16];
  std::snprintf(number, sizeof number, "%04u", index);
  if (kind < 30) {  // DXT1 / DXT5
    bool dxt5 = rng.below(2) == 0;
    std::uint32_t w = texture_side(rng, 11), h = texture_side(rng, 11);
    entry.name = std::string("tex_") + number + (dxt5 ? "_dxt5.phyre" : "_dxt1.phyre");
    entry.data = phyr_container(dxt5 ? "DXT5" : "DXT1", w, h, 0, dxt_blocks(rng, w, h, dxt5));
  } else if (kind < 40) {  // ARGB8, half of them swizzled
    bool swizzled = rng.below(2) == 0;
    std::uint32_t w = texture_side(rng, 11), h = texture_side(rng, 11);
    entry.name =
        std::string("tex_") + number + (swizzled ? "_argb8_swizzled.phyre" : "_argb8.phyre");
    entry.data = phyr_container("ARGB8", w, h, swizzled ? 0x00018529 : 0, argb8_pixels(rng, w, h));
  } else if (kind < 68) {  // text
    entry.name = std::string("text_") + number + ".txt";
    entry.data = text_like(rng, 64 * 1024 + rng.below(5 * 1024 * 1024));
  } else {  // small files
    entry.name = std::string("small_") + number + ".bin";
    entry.data = text_like(rng, 16 + rng.below(16 * 1024));
  }
  std::uint32_t packing_roll = rng.below(100);
  entry.pack = packing_roll < 12   ? packing::stored
               : packing_roll < 60 ? packing::zlib
                                   : packing::gzip;
  entry.level = 1 + static_cast<int>(rng.below(9));
  return entry;
}

// Model-like data: records of little-endian floats that drift smoothly,
// each followed by 16-bit indices that mostly climb, as vertex and index
// buffers do.
bytes model_like(random_bits& rng, std::size_t size) {
  bytes out;
  out.reserve(size + 64);
  float position[3] = {0, 0, 0};
  std::uint32_t index = 0;
  while (out.size() < size) {
    for (float& p : position) {
      p += static_cast<float>(static_cast<int>(rng.below(2001)) - 1000) / 4096.0f;
      std::uint32_t word;
      static_assert(sizeof word == sizeof p);
      std::memcpy(&word, &p, sizeof word);
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    for (int i = 0; i < 3; ++i) {
      index = rng.below(4) == 0 ? rng.below(65536) : index + 1;
      out.push_back(static_cast<std::uint8_t>(index));
      out.push_back(static_cast<std::uint8_t>(index >> 8));
    }
  }
  out.resize(size);
  return out;
}

// A width and height of pixel_count_log2 pixels in all, neither side above
// 4096 (so both at least pixel_count_log2 - 12 as log2).
std::pair<std::uint32_t, std::uint32_t> sides_for(random_bits& rng, std::uint32_t pixels_log2) {
  std::uint32_t low = pixels_log2 > 12 ? pixels_log2 - 12 : 0;
  std::uint32_t high = std::min<std::uint32_t>(12, pixels_log2);
  std::uint32_t w = low + rng.below(high - low + 1);
  return {1u << w, 1u << (pixels_log2 - w)};
}

// Tiny: eight stored bytes.
made_entry make_tiny_entry(std::uint64_t seed, std::uint32_t index) {
  random_bits rng(seed * 3000017 + index);
  made_entry entry;
  char name[32];
  std::snprintf(name, sizeof name, "t%07u.txt", index);
  entry.name = name;
  for (int i = 0; i < 8; ++i) entry.data.push_back(static_cast<std::uint8_t>('a' + rng.below(26)));
  entry.pack = packing::stored;
  entry.level = 0;
  return entry;
}

made_entry make_game_entry(std::uint64_t seed, std::uint32_t index) {
  random_bits rng(seed * 2000003 + index);
  made_entry entry;
  std::uint32_t kind = rng.below(100);
  char number[16];
  std::snprintf(number, sizeof number, "%04u", index);
  // Inflated texture data of 1, 2 or 4 MiB: 2^20, 2^21 or 2^22 bytes.
  std::uint32_t bytes_log2 = 20 + rng.below(3);
  if (kind < 13) {  // DXT1, half a byte a pixel
    auto [w, h] = sides_for(rng, bytes_log2 + 1);
    entry.name = std::string("art_tex_") + number + "_dxt1.phyre";
    entry.data = phyr_container("DXT1", w, h, 0, dxt_blocks(rng, w, h, false));
  } else if (kind < 25) {  // DXT5, a byte a pixel
    auto [w, h] = sides_for(rng, bytes_log2);
    entry.name = std::string("art_tex_") + number + "_dxt5.phyre";
    entry.data = phyr_container("DXT5", w, h, 0, dxt_blocks(rng, w, h, true));
  } else if (kind < 33) {  // ARGB8, four bytes a pixel, half of them swizzled
    bool swizzled = rng.below(2) == 0;
    auto [w, h] = sides_for(rng, bytes_log2 - 2);
    entry.name =
        std::string("art_tex_") + number + (swizzled ? "_argb8_swizzled.phyre" : "_argb8.phyre");
    entry.data = phyr_container("ARGB8", w, h, swizzled ? 0x00018529 : 0, argb8_pixels(rng, w, h));
  } else if (kind < 72) {
    entry.name = std::string("model_mesh_") + number + ".bin";
    entry.data = model_like(rng, 192 * 1024 + rng.below(1024 * 1024));
  } else {
    entry.name = std::string("script_s_") + number + ".txt";
    entry.data = text_like(rng, 512 + rng.below(64 * 1024));
  }
  entry.pack = rng.below(2) == 0 ? packing::zlib : packing::gzip;
  std::uint32_t level_roll = rng.below(10);
  entry.level = level_roll < 6 ? 6 : level_roll < 9 ? 9 : 1;
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: %s OUTPUT [SEED [ENTRIES [mixed|game|tiny]]]\n", argv[0]);
    return 2;
  }
  const bool game = argc == 5 && std::strcmp(argv[4], "game") == 0;
  const bool tiny = argc == 5 && std::strcmp(argv[4], "tiny") == 0;
  if (argc == 5 && !game && !tiny && std::strcmp(argv[4], "mixed") != 0) {
    std::fprintf(stderr, "%s: the shape is mixed, game or tiny, not %s\n", argv[0], argv[4]);
    return 2;
  }
  std::uint64_t seed = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
  // Entry i is made from the seed and i alone, so a shorter archive holds
  // the first entries of the longer one.
  const std::uint32_t entry_count =
      argc >= 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))
      : game    ? 290
      : tiny    ? 1000000
                : 1000;
  constexpr unsigned threads = 4;

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  bytes head = encode_archive(entry_count, std::vector<entry_record>(entry_count), {});
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));

  std::vector<entry_record> records(entry_count);
  std::uint64_t offset = tail_offset(entry_count);
  std::uint64_t inflated = 0;
  for (std::uint32_t batch = 0; batch < entry_count; batch += threads * 4) {
    std::uint32_t end = std::min(entry_count, batch + threads * 4);
    std::vector<bytes> names(end - batch), stored(end - batch);
    std::vector<std::uint64_t> sizes(end - batch);
    std::vector<bool> compressed(end - batch);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (std::uint32_t i = batch + t; i < end; i += threads) {
          made_entry e = game   ? make_game_entry(seed, i)
                         : tiny ? make_tiny_entry(seed, i)
                                : make_entry(seed, i);
          names[i - batch] = name_record(e.name);
          sizes[i - batch] = e.data.size();
          compressed[i - batch] = e.pack != packing::stored;
          stored[i - batch] = compress_bytes(e.data, e.pack, e.level);
        }
      });
    }
    for (std::thread& w : workers) w.join();
    for (std::uint32_t i = batch; i < end; ++i) {
      entry_record& r = records[i];
      r.name_offset = offset;
      offset += names[i - batch].size();
      r.data_offset = offset;
      offset += stored[i - batch].size();
      r.stored_length = static_cast<std::uint32_t>(stored[i - batch].size());
      r.compressed = compressed[i - batch] ? 1 : 0;
      inflated += sizes[i - batch];
      out.write(reinterpret_cast<const char*>(names[i - batch].data()),
                static_cast<std::streamsize>(names[i - batch].size()));
      out.write(reinterpret_cast<const char*>(stored[i - batch].data()),
                static_cast<std::streamsize>(stored[i - batch].size()));
    }
  }
  head = encode_archive(entry_count, records, {});
  out.seekp(0);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %u entries, %.1f MiB inflated, %.1f MiB on disk\n", argv[1], entry_count,
              inflated / 1048576.0, offset / 1048576.0);
  return 0;
}
