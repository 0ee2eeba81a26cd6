// Writes the archives of the memory cases (bench/memory.sh) into a folder:
//   make_memory_archives FOLDER
// - swizzled.dat: 24 swizzled ARGB8 containers of 2048 x 2048 (16 MiB of
//   pixels each, zlib at level 1), whose pictures are as large as the data;
// - stored-1gib.dat: 3 stored entries of 1 GiB each, all reading one
//   region of zeros that the file leaves sparse;
// - inflated-then-swizzled.dat: 12 zlib entries inflating to 20 MiB each,
//   then 40 stored swizzled ARGB8 containers of 20 MiB (2048 x 2048 pixels
//   and a tail): the inflation blocks the first leave behind are of no use
//   to the others;
// - big-entry.dat: 26 entries, every 13th 200 MiB held whole (a zlib
//   stream of 20 MiB in stored blocks, then zeros after it), the others
//   in turn zlib entries inflating to 20 MiB and stored swizzled ARGB8
//   containers of 2048 x 2048: what the workers take beside the held one;
// - tiny-zlib.dat: one zlib entry of 6 bytes (79 bytes in all), and
//   tiny-texture.dat: one stored 64 x 64 DXT1 container of 2.4 KB, the
//   cases memory.sh runs under ulimit -v.
// Each is written once; an archive already there is kept.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "phyr_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t swizzle_mark = 0x00018529;
constexpr std::size_t block_bytes = 20u << 20;  // the most an entry inflates to

// Gradients with a little noise, different from container to container.
bytes pixels(std::uint32_t side, std::uint32_t seed) {
  bytes out(std::size_t{side} * side * 4);
  std::uint32_t state = seed * 2654435761u + 1;
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      out[i++] = 0xff;
      out[i++] = static_cast<std::uint8_t>(x + seed);
      out[i++] = static_cast<std::uint8_t>(y);
      out[i++] = static_cast<std::uint8_t>((x ^ y) + (state >> 29));
    }
  }
  return out;
}

// A swizzled ARGB8 container of side x side, padded with a tail up to
// total bytes when total is larger.
bytes swizzled_container(std::uint32_t side, std::uint32_t seed, std::size_t total) {
  bytes out = build_phyr({.tag = "ARGB8",
                          .width = side,
                          .height = side,
                          .swizzle_mark = swizzle_mark,
                          .data = pixels(side, seed),
                          .tag_offset = 256});
  if (out.size() < total) out.resize(total, 0x5a);
  return out;
}

// Packs every entry's data on a few threads, then writes the archive.
// An entry's stored bytes are padded with zeros up to held_whole[i] when
// it is larger: bytes after the stream, read with it and ignored.
bool write_compressed(const fs::path& path, std::vector<entry_layout> entries,
                      const std::vector<std::size_t>& held_whole = {}) {
  std::vector<bytes> packed(entries.size());
  std::vector<std::thread> workers;
  constexpr unsigned threads = 4;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < entries.size(); i += threads) {
        packed[i] = compress_bytes(entries[i].data, entries[i].pack, entries[i].level);
        if (i < held_whole.size() && packed[i].size() < held_whole[i]) {
          packed[i].resize(held_whole[i], 0);
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();

  const auto count = static_cast<std::uint32_t>(entries.size());
  std::vector<entry_record> records(count);
  bytes tail;
  for (std::uint32_t i = 0; i < count; ++i) {
    records[i].name_offset = tail_offset(count) + tail.size();
    append(tail, name_record(entries[i].name));
    records[i].data_offset = tail_offset(count) + tail.size();
    records[i].stored_length = static_cast<std::uint32_t>(packed[i].size());
    records[i].compressed = entries[i].pack == packing::stored ? 0 : 1;
    append(tail, packed[i]);
    bytes().swap(packed[i]);
  }
  bytes file = encode_archive(count, records, tail);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

bool write_swizzled(const fs::path& path) {
  std::vector<entry_layout> entries;
  for (std::uint32_t i = 0; i < 24; ++i) {
    entries.push_back({"pic_" + std::to_string(100 + i) + ".phyre", swizzled_container(2048, i, 0),
                       packing::zlib, 1});
  }
  return write_compressed(path, std::move(entries));
}

bool write_inflated_then_swizzled(const fs::path& path) {
  std::vector<entry_layout> entries;
  for (std::uint32_t i = 0; i < 12; ++i) {
    bytes data(block_bytes);
    for (std::size_t k = 0; k < data.size(); ++k)
      data[k] = static_cast<std::uint8_t>((k >> 12) + i);
    entries.push_back(
        {"big_" + std::to_string(100 + i) + ".bin", std::move(data), packing::zlib, 1});
  }
  for (std::uint32_t i = 0; i < 40; ++i) {
    entries.push_back({"pic_" + std::to_string(100 + i) + ".phyre",
                       swizzled_container(2048, i, block_bytes), packing::stored, 0});
  }
  return write_compressed(path, std::move(entries));
}

bool write_big_entry(const fs::path& path) {
  std::vector<entry_layout> entries;
  std::vector<std::size_t> held_whole(26, 0);
  for (std::uint32_t i = 0; i < 26; ++i) {
    const std::string number = std::to_string(100 + i);
    if (i % 13 == 0) {
      // 20 MiB in stored blocks, then zeros up to 200 MiB: held whole, and
      // whole as it inflates, so that the run ends with status 0.
      held_whole[i] = std::size_t{200} << 20;
      bytes data(block_bytes);
      for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<std::uint8_t>((k >> 12) + i);
      entries.push_back({"held_" + number + ".bin", std::move(data), packing::zlib, 0});
    } else if (i % 2 == 1) {
      bytes data(block_bytes);
      for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<std::uint8_t>((k >> 12) + i);
      entries.push_back({"big_" + number + ".bin", std::move(data), packing::zlib, 1});
    } else {
      entries.push_back(
          {"pic_" + number + ".phyre", swizzled_container(2048, i, 0), packing::stored, 0});
    }
  }
  return write_compressed(path, std::move(entries), held_whole);
}

bool write_tiny_zlib(const fs::path& path) {
  return write_compressed(path, {{"t.txt", bytes{'i', 'n', 's', 'i', 'd', 'e'}, packing::zlib, 6}});
}

bool write_tiny_texture(const fs::path& path) {
  bytes blocks(64 * 64 / 2);
  for (std::size_t k = 0; k < blocks.size(); ++k) blocks[k] = static_cast<std::uint8_t>(k * 7);
  return write_compressed(
      path, {{"tiny.phyre",
              build_phyr({.tag = "DXT1", .width = 64, .height = 64, .data = std::move(blocks)}),
              packing::stored, 0}});
}

// Entries of 1 GiB each that all read one sparse region at the file's end.
bool write_stored_gib(const fs::path& path) {
  constexpr std::uint32_t count = 3;
  constexpr std::uint64_t region = std::uint64_t{1} << 30;
  std::vector<entry_record> records(count);
  bytes tail;
  for (std::uint32_t i = 0; i < count; ++i) {
    records[i].name_offset = tail_offset(count) + tail.size();
    append(tail, name_record("stored_" + std::to_string(i) + ".bin"));
  }
  const std::uint64_t data_offset = tail_offset(count) + tail.size();
  for (entry_record& r : records) {
    r.data_offset = data_offset;
    r.stored_length = static_cast<std::uint32_t>(region);
  }
  bytes head = encode_archive(count, records, tail);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    if (!out) return false;
  }
  std::error_code error;
  fs::resize_file(path, data_offset + region, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  struct archive {
    const char* name;
    bool (*write)(const fs::path&);
  };
  for (const archive& a :
       {archive{"swizzled.dat", write_swizzled}, archive{"stored-1gib.dat", write_stored_gib},
        archive{"inflated-then-swizzled.dat", write_inflated_then_swizzled},
        archive{"big-entry.dat", write_big_entry}, archive{"tiny-zlib.dat", write_tiny_zlib},
        archive{"tiny-texture.dat", write_tiny_texture}}) {
    const fs::path path = folder / a.name;
    if (fs::exists(path)) continue;
    const fs::path partial = folder / (std::string(a.name) + ".partial");
    if (!a.write(partial)) {
      std::fprintf(stderr, "could not write %s\n", partial.c_str());
      return 1;
    }
    fs::rename(partial, path);
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
