// Writes the seed corpus of every fuzz target: make_fuzz_corpus ROOT writes
// ROOT/<name>/<seed> files. A new target adds one row to `generators`.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive_builder.h"
#include "deflate_writer.h"
#include "fuzz_sandbox.h"
#include "hostile_archives.h"
#include "image/bitmap_format.h"
#include "names/byte_order.h"
#include "phyr_builder.h"
#include "picture/picture_test_files.h"
#include "texture/convert_texture.h"

namespace {

struct seed {
  std::string name;
  bytes data;
};

// Deterministic filler: mostly text with some noise, so that deflate makes
// both literals and matches.
bytes filler(std::size_t size, std::uint32_t state) {
  bytes out;
  out.reserve(size);
  const std::string words[] = {"texture ", "archive ", "entry ", "block ", "\n", "0123 "};
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 28) < 3) {
      out.push_back(static_cast<std::uint8_t>(state >> 16));
    } else {
      for (char c : words[(state >> 8) % 6]) out.push_back(static_cast<std::uint8_t>(c));
    }
  }
  out.resize(size);
  return out;
}

std::vector<seed> inflate_differential_seeds() {
  std::vector<seed> seeds;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
  const char* strategy_names[] = {"default", "fixed", "huffman", "rle"};
  const std::size_t sizes[] = {0, 1, 40, 700, 5000, 70000};
  for (int gzip = 0; gzip < 2; ++gzip) {
    for (int s = 0; s < 4; ++s) {
      for (std::size_t size : sizes) {
        for (int level : {0, 1, 9}) {
          if (level == 0 && s != 0) continue;
          bytes data = filler(size, static_cast<std::uint32_t>(size * 31 + level));
          seeds.push_back({std::string(gzip ? "gzip_" : "zlib_") + strategy_names[s] + "_" +
                               std::to_string(size) + "_l" + std::to_string(level),
                           deflate_bytes(data, gzip != 0 ? 15 + 16 : 15, level, strategies[s])});
        }
      }
    }
  }
  // Around the 20 MiB block: zeros compress about 1000:1.
  seeds.push_back(
      {"zeros_exactly_limit", compress_bytes(bytes(max_inflated_size, 0), packing::zlib, 9)});
  seeds.push_back(
      {"zeros_limit_plus_one", compress_bytes(bytes(max_inflated_size + 1, 0), packing::gzip, 9)});
  // A gzip header with every optional field (extra, name, comment, header crc).
  bytes plain = compress_bytes(filler(300, 7), packing::gzip);
  bytes header(plain.begin(), plain.begin() + 10);
  header[3] = 0x1e;
  const std::uint8_t extra_field[] = {4, 0, 0x61, 0x62, 0x63, 0x64};  // XLEN 4, then 4 bytes
  header.insert(header.end(), extra_field, extra_field + sizeof extra_field);
  for (char c : std::string("name")) header.push_back(static_cast<std::uint8_t>(c));
  header.push_back(0);
  for (char c : std::string("comment")) header.push_back(static_cast<std::uint8_t>(c));
  header.push_back(0);
  auto crc = static_cast<std::uint32_t>(crc32(0, header.data(), static_cast<uInt>(header.size())));
  header.push_back(static_cast<std::uint8_t>(crc));
  header.push_back(static_cast<std::uint8_t>(crc >> 8));
  header.insert(header.end(), plain.begin() + 10, plain.end());
  seeds.push_back({"gzip_all_header_fields", header});
  // Two gzip members, and a zlib stream with bytes behind it.
  bytes two = compress_bytes(filler(500, 3), packing::gzip);
  append(two, compress_bytes(filler(200, 4), packing::gzip));
  seeds.push_back({"gzip_two_members", two});
  bytes trailing = compress_bytes(filler(500, 5), packing::zlib);
  append(trailing, to_bytes("trailing bytes"));
  seeds.push_back({"zlib_trailing", trailing});
  // Where the two inflaters part: a distance from an empty code, which
  // libdeflate reads and zlib refuses, under a checksum to libdeflate's
  // reading; near the start, and behind enough bytes for the fast path to
  // check the stream beside decoding it.
  seeds.push_back({"zlib_refuses_empty_distance_code", zlib_stream_zlib_refuses({})});
  seeds.push_back({"zlib_refuses_after_70000_bytes", zlib_stream_zlib_refuses(filler(70000, 9))});
  return seeds;
}

constexpr std::uint32_t swizzled = 0x00018529;

struct named_container {
  std::string name;
  bytes container;
};

// Containers of every kind the converter handles, and of the edges it must
// keep to: tags near both ends, dimensions that overflow, lengths that run
// past the buffer.
std::vector<named_container> containers() {
  std::vector<named_container> out;
  auto add = [&](std::string name, bytes container) {
    out.push_back({std::move(name), std::move(container)});
  };
  add("dxt1_4x4",
      build_phyr(
          {.tag = "DXT1", .width = 4, .height = 4, .swizzle_mark = 0, .data = filler(8, 1)}));
  add("dxt5_8x8", build_phyr({.tag = "DXT5",
                              .width = 8,
                              .height = 8,
                              .swizzle_mark = 0,
                              .data = filler(64, 2),
                              .tag_offset = 300}));
  add("dxt1_body_past_end", build_phyr({.tag = "DXT1",
                                        .width = 4,
                                        .height = 4,
                                        .swizzle_mark = 0,
                                        .data = filler(8, 3),
                                        .body_length = 0xFFFFFFFF}));
  add("dxt1_body_zero", build_phyr({.tag = "DXT1",
                                    .width = 4,
                                    .height = 4,
                                    .swizzle_mark = 0,
                                    .data = filler(8, 4),
                                    .body_length = 0}));
  add("argb8_2x2_linear",
      build_phyr(
          {.tag = "ARGB8", .width = 2, .height = 2, .swizzle_mark = 0, .data = filler(16, 5)}));
  const std::uint32_t sizes[][2] = {{4, 4}, {4, 2}, {2, 8}, {1, 1}, {3, 3}, {5, 5}, {6, 4}, {0, 0}};
  for (const auto& size : sizes) {
    add("argb8_" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + "_swizzled",
        build_phyr({.tag = "ARGB8",
                    .width = size[0],
                    .height = size[1],
                    .swizzle_mark = swizzled,
                    .data = filler(std::size_t{size[0]} * size[1] * 4, size[0] + size[1])}));
  }
  add("argb8_no_columns_swizzled", build_phyr({.tag = "ARGB8",
                                               .width = 0,
                                               .height = 0xFFFFFFFF,
                                               .swizzle_mark = swizzled,
                                               .data = {}}));
  add("argb8_wraps_32_bits", build_phyr({.tag = "ARGB8",
                                         .width = 0x40000001,
                                         .height = 4,
                                         .swizzle_mark = swizzled,
                                         .data = filler(16, 6)}));
  add("argb8_32768_square", build_phyr({.tag = "ARGB8",
                                        .width = 32768,
                                        .height = 32768,
                                        .swizzle_mark = 0,
                                        .data = filler(16, 7)}));
  add("argb8_one_short",
      build_phyr(
          {.tag = "ARGB8", .width = 2, .height = 2, .swizzle_mark = 0, .data = filler(15, 8)}));
  add("argb4_no_tag",
      build_phyr(
          {.tag = "ARGB4", .width = 2, .height = 2, .swizzle_mark = 0, .data = filler(16, 9)}));
  {
    // The ARGB8 tag comes first and decides, though its pixels are not there.
    bytes c = build_phyr({.tag = "ARGB8",
                          .width = 64,
                          .height = 64,
                          .swizzle_mark = 0,
                          .data = bytes(300, 0),
                          .tag_offset = 300});
    std::memcpy(c.data() + 400, "DXT1", 4);
    add("argb8_then_dxt1", c);
  }
  {
    // Tags at 142 (passed over) and at length - 6 (the last one looked at).
    bytes c(400, 0);
    std::memcpy(c.data(), "PHYR", 4);
    std::memcpy(c.data() + 142, "DXT5", 4);
    std::memcpy(c.data() + c.size() - 6, "DXT1", 4);
    add("tags_at_both_edges", c);
  }
  add("magic_only", to_bytes("PHYR"));
  return out;
}

// Archives of every kind the program unpacks, every row of the bad-input
// suite, and the hostile shapes the command-line suite tries.
std::vector<seed> extract_seeds() {
  std::vector<seed> seeds;
  const bytes text = to_bytes("an entry of plain text\n");
  const bytes noise = filler(3000, 10);
  seeds.push_back({"empty_table", encode_archive(0, {}, {})});
  seeds.push_back({"stored_zlib_gzip", build_archive({{"a.txt", text, packing::stored},
                                                      {"b.bin", noise, packing::zlib, 9},
                                                      {"sub/c.bin", noise, packing::gzip, 1}})});
  // A few of them compressed: the target turns away archives of more than
  // four compressed entries.
  std::vector<entry_layout> textures;
  for (const named_container& c : containers()) {
    textures.push_back({"sub/" + c.name + ".phyre", c.container,
                        textures.size() % 7 == 1 ? packing::zlib : packing::stored});
  }
  seeds.push_back({"textures", build_archive(textures)});
  for (const named_container& c : containers()) {
    seeds.push_back({"texture_" + c.name, build_archive({{c.name + ".phyre", c.container}})});
  }
  for (const hostile_archive& row : hostile_archives()) {
    seeds.push_back({"hostile_" + row.id, row.archive});
  }
  // Names that leave the folder, and a name that does only once ".phyre"
  // is removed.
  const std::string unsafe[] = {
      "/x", "\\x", "C:x", "../x", "sub/../../x", "..\\x", std::string("../x\0.txt", 9)};
  std::vector<entry_layout> unsafe_entries;
  for (const std::string& name : unsafe) unsafe_entries.push_back({name, text});
  unsafe_entries.push_back({"..phyre./x.phyre.y", containers()[0].container});
  unsafe_entries.push_back({std::string(1025, 'n'), text});
  unsafe_entries.push_back({"", text});
  seeds.push_back({"unsafe_names", build_archive(unsafe_entries)});
  // The names the target finds standing in its folder, among them the
  // archive under two names, and a texture whose converted name is a third.
  std::vector<entry_layout> planted;
  for (const fuzz_sandbox::planted_link& link : fuzz_sandbox::planted_links) {
    planted.push_back({link.name, text});
  }
  planted.push_back({fuzz_sandbox::planted_fifo, text});
  planted.push_back({fuzz_sandbox::planted_hard_link, text});
  planted.push_back({"link-self.phyre", containers()[0].container});
  planted.push_back({"after.txt", text});
  seeds.push_back({"existing_names", build_archive(planted)});
  // Claims no file can back: entry count, stored length, offsets near 2^64.
  bytes tail = name_record("big.bin");
  append(tail, to_bytes("abc"));
  seeds.push_back(
      {"huge_claims", encode_archive(0xFFFFFFFF,
                                     {{tail_offset(1) + 11, 0, 0xFFFFFFFF, 0, tail_offset(1)},
                                      {0xFFFFFFFFFFFFFFF0ull, 1, 100, 0, 0xFFFFFFFFFFFFFFFEull}},
                                     tail)});
  bytes full = build_archive({{"first.bin", noise}, {"second.bin", text, packing::zlib}});
  seeds.push_back({"cut_in_data", bytes(full.begin(), full.end() - 10)});
  seeds.push_back({"cut_in_table", bytes(full.begin(), full.begin() + 24 + 32 + 20)});
  seeds.push_back({"cut_in_header", bytes(full.begin(), full.begin() + 23)});
  // Zeros that inflate one byte past the 20 MiB block.
  seeds.push_back(
      {"inflates_past_limit",
       build_archive({{"zeros.bin", bytes(max_inflated_size + 1, 0), packing::zlib, 9}})});
  return seeds;
}

// The input of the texture target: a length byte, the stored name, the
// container.
bytes texture_input(const std::string& name, const bytes& container) {
  bytes out{static_cast<std::uint8_t>(name.size())};
  append(out, to_bytes(name));
  append(out, container);
  return out;
}

std::vector<seed> convert_texture_seeds() {
  std::vector<seed> seeds;
  for (const named_container& c : containers()) {
    seeds.push_back({c.name, texture_input(c.name + ".phyre", c.container)});
  }
  // Names as the converter forms its output names from them.
  const bytes dxt1 = containers()[0].container;
  const std::string names[] = {"sub/rock.phyre",
                               "a.phyre.phyre",
                               "a.ph.phyreyre.x",
                               "..phyre./x.phyre.y",
                               "a.tga.PHYRE",
                               "pic.dds",
                               "a.phyre/b.phyre",
                               "",
                               std::string("a.phyre\0/../x", 13)};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    seeds.push_back({"name_" + std::to_string(i), texture_input(names[i], dxt1)});
  }
  return seeds;
}

// For texture_write_back: the container's length (4 bytes, little-endian),
// the container, then the copy convert_texture writes for it with its
// blocks or pixels changed, so that the judgement goes back.
std::vector<seed> texture_write_back_seeds() {
  std::vector<seed> seeds;
  for (const named_container& c : containers()) {
    bytes input(4);
    store_le32(input.data(), static_cast<std::uint32_t>(c.container.size()));
    append(input, c.container);
    std::shared_ptr<std::uint8_t[]> block(
        new std::uint8_t[std::max<std::size_t>(c.container.size(), 1)]);
    std::memcpy(block.get(), c.container.data(), c.container.size());
    const texture_file copy =
        convert_texture(block, static_cast<std::uint32_t>(c.container.size()), "tex/rock.phyre");
    bytes file;
    for (const file_part& part : copy.parts)
      file.insert(file.end(), part.bytes.begin(), part.bytes.end());
    for (std::size_t i = 128; i < file.size(); i += 3)
      file[i] = static_cast<std::uint8_t>(file[i] ^ 0x21);
    append(input, file);
    seeds.push_back({c.name, input});
  }
  return seeds;
}

struct bitmap_seed_shape {
  std::string name;
  std::uint8_t flags;  // the target's first byte: reader flags, 0x80 offers a palette
  std::int32_t width, height;
  std::uint16_t bit_count;
  std::uint32_t colors_used;
  std::uint32_t palette_entries;  // written behind the headers
  std::size_t pixel_bytes;        // written behind the palette
};

std::vector<seed> bitmap_reader_seeds() {
  const bitmap_seed_shape shapes[] = {
      {"32bit_2x2", 0x80, 2, 2, 32, 0, 0, 16},
      {"24bit_3x2_padded", 0x80, 3, 2, 24, 0, 0, 24},
      {"8bit_16_colours", 0x80, 3, 2, 8, 16, 16, 8},
      {"8bit_all_colours", 0x80, 3, 2, 8, 0, 256, 8},
      {"8bit_300_colours", 0x80, 3, 2, 8, 300, 256, 8},
      {"8bit_expanded", 0x10, 3, -2, 8, 16, 16, 8},
      {"top_down", 0x00, 2, -3, 32, 0, 0, 24},
      {"negative_width", 0x00, -2, 2, 32, 0, 0, 16},
      {"4bit", 0x8F, 8, 2, 4, 2, 2, 8},
      {"16bit_refused", 0x02, 2, 2, 16, 0, 0, 8},
      {"pixels_cut", 0x00, 2, 2, 32, 0, 0, 6},
      {"block_wraps", 0x00, 32768, 32768, 32, 0, 0, 4},
      {"most_negative_height", 0x00, 4, INT32_MIN, 16, 0, 0, 4},
      {"top_down_rows_of_no_bytes", 0x00, 0, -0x7FFFFFFF, 32, 0, 0, 4},
  };
  std::vector<seed> seeds;
  for (const bitmap_seed_shape& s : shapes) {
    bitmap_header_values values;
    values.pixel_offset = static_cast<std::uint32_t>(bitmap_headers_size + s.palette_entries * 4);
    values.file_size = static_cast<std::uint32_t>(values.pixel_offset + s.pixel_bytes);
    values.width = static_cast<std::uint32_t>(s.width);
    values.height = static_cast<std::uint32_t>(s.height);
    values.bit_count = s.bit_count;
    bitmap_headers headers = compose_bitmap_headers(values);
    store_le32(headers.data() + bitmap_field::colors_used, s.colors_used);
    bytes file{s.flags};
    file.insert(file.end(), headers.begin(), headers.end());
    append(file, filler(s.palette_entries * 4 + s.pixel_bytes, s.bit_count));
    seeds.push_back({s.name, file});
  }
  seeds.push_back({"headers_cut", {0x00, 'B', 'M', 0x36, 0, 0, 0}});
  return seeds;
}

std::vector<seed> unswizzle_seeds() {
  const std::uint32_t sizes[][2] = {{2, 2},  {4, 4},   {8, 4},     {4, 8},         {8, 2},
                                    {12, 4}, {6, 4},   {4, 6},     {5, 5},         {3, 3},
                                    {1, 1},  {0, 0},   {0, 5},     {5, 0},         {64, 2},
                                    {2, 64}, {32, 32}, {256, 256}, {32768, 32768}, {0xFFFFFFFF, 1}};
  std::vector<seed> seeds;
  for (const auto& size : sizes) {
    for (std::int8_t slack : {0, -1, 16}) {
      bytes input(9);
      store_le32(input.data(), size[0]);
      store_le32(input.data() + 4, size[1]);
      input[8] = static_cast<std::uint8_t>(slack);
      seeds.push_back({std::to_string(size[0]) + "x" + std::to_string(size[1]) + "_slack" +
                           std::to_string(slack),
                       input});
    }
  }
  return seeds;
}

// Trees for the pack round trip (the input layout is in
// pack_round_trip_fuzzer.cpp): level, then records of folder and name
// length, name, size and seed, or of a texture container and its copy.
std::vector<seed> pack_round_trip_seeds() {
  std::vector<seed> seeds;
  seeds.push_back({"one_file", {6, 0x10, 1, 2, 3, 4, 5, 0x40, 0, 1}});
  seeds.push_back({"stored_and_empty", {0, 0x04, 1, 2, 0, 0, 0, 0x09, 3, 4, 0x10, 0, 0}});
  seeds.push_back(
      {"every_folder_noise", {9,    0x00, 7,    0xff, 0x0f, 1,    0x05, 8,    0x00, 0x10, 2,
                              0x06, 9,    0x01, 0x01, 3,    0x47, 10,   0x00, 0x40, 5}});
  // Texture records (0xFF, shape, width - 1, height - 1, seed, edit): every
  // kind with its copy edited, one with its tag at an odd offset and a
  // tail, two containers of one copy name, a copy left out of the tree.
  seeds.push_back(
      {"edited_copies", {6, 0xFF, 0x00, 15,   7,    3, 1, 0xFF, 0xA9, 7,    7, 1, 3, 0xFF, 0x12, 4,
                         2, 5,    5,    0xFF, 0x1B, 7, 3, 9,    7,    0x10, 1, 2, 3, 4,    5}});
  seeds.push_back({"one_copy_name_twice", {6, 0xFF, 0x00, 7, 7, 2, 0, 0xFF, 0x04, 7, 7, 4, 1}});
  seeds.push_back({"copy_left_out", {1, 0xFF, 0x03, 15, 15, 6, 0x80, 0xFF, 0x0B, 0, 0, 7, 1}});
  // Every kind saved as a PNG under the copy's name (edit 3, and 2 as it
  // was) and exported beside it as BASE.png (edit 7).
  seeds.push_back({"png_saves", {6,    0xFF, 0x00, 15, 7, 3, 3,    0xFF, 0x09, 7, 7, 1, 2,
                                 0xFF, 0x12, 4,    2,  5, 3, 0xFF, 0x1B, 7,    3, 9, 7}});
  seeds.push_back({"png_exports", {6, 0xFF, 0x00, 7, 7, 3, 7, 0xFF, 0x0B, 7, 15, 5, 7}});
  return seeds;
}

// Pictures of every kind the readers take, and a few they refuse, as the
// picture tests write them.
std::vector<seed> picture_readers_seeds() {
  using namespace picture_files;
  using samples = std::vector<std::uint16_t>;
  std::vector<seed> seeds;
  const auto png = [](std::uint8_t colour_type, std::uint8_t depth, bool interlaced,
                      bytes plte = {}, bytes trns = {}) {
    png_description d;
    d.colour_type = colour_type;
    d.bit_depth = depth;
    d.interlaced = interlaced;
    d.plte = std::move(plte);
    d.trns = std::move(trns);
    const unsigned channels = channels_of(colour_type);
    const unsigned top = (1u << depth) - 1;
    d.samples = [channels, top](std::uint32_t x, std::uint32_t y) {
      samples out;
      for (unsigned c = 0; c < channels; ++c)
        out.push_back(static_cast<std::uint16_t>((colour(x, y)[c % 4] * 257u + c) % (top + 1)));
      return out;
    };
    return png_file(d);
  };
  const bytes palette(16 * 3, 0x5C);
  seeds.push_back({"png_rgba", png(6, 8, false)});
  seeds.push_back({"png_rgb_interlaced", png(2, 8, true)});
  seeds.push_back({"png_grey_16", png(0, 16, false)});
  seeds.push_back({"png_grey_alpha", png(4, 8, true)});
  seeds.push_back({"png_palette_4bit_trns", png(3, 4, false, palette, {0, 0x40, 0x80})});
  seeds.push_back({"png_grey_1bit_trns", png(0, 1, true, {}, {0, 1})});
  seeds.push_back({"png_rgba_16_interlaced", png(6, 16, true)});

  const auto bitmap = [](std::uint16_t bits, std::uint32_t info_size, std::uint32_t compression,
                         std::vector<std::uint32_t> masks, bool top_down) {
    bitmap_description d;
    d.bit_count = bits;
    d.info_size = info_size;
    d.compression = compression;
    d.masks = std::move(masks);
    d.top_down = top_down;
    d.pixel = [bits](std::uint32_t x, std::uint32_t y) {
      const rgba_pixel c = colour(x, y);
      bytes p = {c[2], c[1], c[0], c[3]};
      p.resize(bits / 8);
      return p;
    };
    return bitmap_file(d);
  };
  seeds.push_back({"bmp_24", bitmap(24, 40, 0, {}, false)});
  seeds.push_back({"bmp_32_top_down", bitmap(32, 40, 0, {}, true)});
  seeds.push_back({"bmp_rgbx_v5", bitmap(32, 124, 3, {0xFF0000, 0xFF00, 0xFF, 0}, false)});
  seeds.push_back({"bmp_bgra_v4", bitmap(32, 108, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true)});
  seeds.push_back({"bmp_bitfields_40", bitmap(32, 40, 3, {0xFF0000, 0xFF00, 0xFF}, false)});

  const auto dds = [](const char* fourcc, std::uint32_t format, std::size_t level_bytes,
                      std::uint32_t mipmaps) {
    dds_description d;
    d.fourcc = fourcc;
    d.dx10[0] = format;
    d.mipmaps = mipmaps;
    d.data = filler(level_bytes, static_cast<std::uint32_t>(level_bytes + mipmaps));
    return dds_file(d);
  };
  // 6 x 10 pixels: 6 blocks; below it 4 more.
  seeds.push_back({"dds_dxt1", dds("DXT1", 0, 6 * 8, 0)});
  seeds.push_back({"dds_dxt3_mipmaps", dds("DXT3", 0, 10 * 16, 4)});
  seeds.push_back({"dds_dxt5_mipmaps", dds("DXT5", 0, 10 * 16, 4)});
  seeds.push_back({"dds_dx10_bc1_mipmaps", dds("DX10", 71, 10 * 8, 4)});
  seeds.push_back({"dds_dx10_bc3_srgb", dds("DX10", 78, 6 * 16, 1)});
  seeds.push_back({"dds_dx10_bgrx", dds("DX10", 88, 60 * 4, 1)});
  seeds.push_back({"dds_dx10_bc7_refused", dds("DX10", 98, 6 * 16, 1)});
  const auto uncompressed = [](std::uint32_t bits, std::array<std::uint32_t, 4> masks,
                               std::uint32_t mipmaps, std::uint32_t caps2) {
    dds_description d;
    d.fourcc = nullptr;
    d.pixel_flags = masks[3] != 0 ? 0x41 : 0x40;
    d.bit_count = bits;
    d.masks = masks;
    d.mipmaps = mipmaps;
    d.caps2 = caps2;
    d.data = filler((60 + 15 + 2 + 1) * bits / 8, bits);
    return dds_file(d);
  };
  seeds.push_back(
      {"dds_a8r8g8b8_mipmaps", uncompressed(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4, 0)});
  seeds.push_back({"dds_x8b8g8r8", uncompressed(32, {0xFF, 0xFF00, 0xFF0000, 0}, 1, 0)});
  seeds.push_back({"dds_r8g8b8_mipmaps", uncompressed(24, {0xFF0000, 0xFF00, 0xFF, 0}, 4, 0)});
  seeds.push_back({"dds_cube_refused", uncompressed(32, {0xFF0000, 0xFF00, 0xFF, 0}, 1, 0xFE00)});
  return seeds;
}

const std::vector<std::pair<std::string, std::function<std::vector<seed>()>>> generators = {
    {"inflate_differential", inflate_differential_seeds},
    {"extract", extract_seeds},
    {"convert_texture", convert_texture_seeds},
    {"bitmap_reader", bitmap_reader_seeds},
    {"unswizzle", unswizzle_seeds},
    {"pack_round_trip", pack_round_trip_seeds},
    {"texture_write_back", texture_write_back_seeds},
    {"picture_readers", picture_readers_seeds},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
    return 2;
  }
  for (const auto& [target, generate] : generators) {
    std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
    std::filesystem::create_directories(folder);
    for (const seed& s : generate()) {
      std::ofstream out(folder / s.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(s.data.data()),
                static_cast<std::streamsize>(s.data.size()));
      if (!out) {
        std::fprintf(stderr, "could not write %s\n", (folder / s.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
