#include "hostile_archives.h"

#include <cstring>

#include "deflate_writer.h"
#include "names/byte_order.h"
#include "phyr_builder.h"
#include "test_noise.h"

namespace {

bytes first(const bytes& b, std::size_t count) {
  return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count));
}

// One entry record over a tail that holds its name record and stored bytes.
bytes single_entry(std::string_view name, const bytes& stored, std::uint64_t compressed) {
  bytes tail = name_record(name);
  std::uint64_t data_at = tail_offset(1) + tail.size();
  append(tail, stored);
  return encode_archive(
      1, {{data_at, compressed, static_cast<std::uint32_t>(stored.size()), 0, tail_offset(1)}},
      tail);
}

const bytes ok_data = to_bytes("the entry after the hostile one");

void put_le32(bytes& b, std::size_t at, std::uint32_t v) { store_le32(b.data() + at, v); }

// A DDS file as the published layout has it: the magic, the 124-byte header
// (caps, height, width, pixel format, mipmap count and linear size flagged;
// one mipmap; a FourCC pixel format with alpha), then the body.
bytes dds_file(const char* four_cc, std::uint32_t width, std::uint32_t height, const bytes& body) {
  bytes out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  put_le32(out, 4, 124);
  put_le32(out, 8, 0x000A1007);
  put_le32(out, 12, height);
  put_le32(out, 16, width);
  put_le32(out, 28, 1);
  put_le32(out, 76, 32);
  put_le32(out, 80, 5);
  std::memcpy(out.data() + 84, four_cc, 4);
  put_le32(out, 108, 0x00401008);
  append(out, body);
  return out;
}

// A 32-bit bitmap without pixels: the 14-byte file header and the 40-byte
// info header, with the dimensions as given.
bytes empty_bitmap(std::uint32_t width, std::uint32_t height) {
  bytes out(54, 0);
  out[0] = 'B';
  out[1] = 'M';
  put_le32(out, 2, 54);
  put_le32(out, 10, 54);
  put_le32(out, 14, 40);
  put_le32(out, 18, width);
  put_le32(out, 22, height);
  out[26] = 1;
  out[28] = 32;
  return out;
}

const std::string uh_oh = "unswizzle_ps3_int: uh oh\n";

// One stored PHYR entry and the files it must leave: the entry's own, plus
// the converted one when there is one.
hostile_archive texture_row(std::string id, std::string fault, const std::string& name,
                            const bytes& container, std::string converted_name = "",
                            bytes converted = {}, std::string out = "") {
  hostile_archive row{.id = std::move(id),
                      .fault = std::move(fault),
                      .archive = build_archive({{name, container}}),
                      .out = std::move(out)};
  row.files[name.substr(0, name.find('\0'))] = container;
  if (!converted_name.empty()) row.files[converted_name] = std::move(converted);
  return row;
}

void extract_rows(std::vector<hostile_archive>& rows) {
  {
    // The NUL ends the path that is opened; what hides behind it must not
    // count, neither to refuse the name nor to reach the file system.
    std::string name("safe.txt\0/../../escape", 22);
    rows.push_back({.id = "nul-hides-unsafe-tail",
                    .fault = "a NUL hiding a path that leaves the folder",
                    .archive = build_archive({{name, ok_data}}),
                    .files = {{"safe.txt", ok_data}}});
  }
  {
    // 1024 bytes is the longest name that is read; the file is named by the
    // bytes before the NUL.
    std::string name = std::string("kept.txt") + '\0' + std::string(1015, 'x');
    rows.push_back({.id = "name-of-1024-bytes",
                    .fault = "the longest name that is still read",
                    .archive = build_archive({{name, ok_data}}),
                    .files = {{"kept.txt", ok_data}}});
  }
  {
    // A name length of 4 GiB in a tiny archive: skipped before any buffer
    // is sized by it.
    bytes tail(4);
    store_le32(tail.data(), 0xFFFFFFFF);
    append(tail, to_bytes("only a few name bytes"));
    std::uint64_t ok_name = tail_offset(2) + tail.size();
    append(tail, name_record("ok.txt"));
    std::uint64_t ok_at = tail_offset(2) + tail.size();
    append(tail, ok_data);
    auto ok_length = static_cast<std::uint32_t>(ok_data.size());
    rows.push_back(
        {.id = "name-length-4gib",
         .fault = "a name length of 0xFFFFFFFF",
         .archive = encode_archive(
             2, {{ok_at, 0, ok_length, 0, tail_offset(2)}, {ok_at, 0, ok_length, 0, ok_name}},
             tail),
         .exit_status = 255,
         .err = "Skipping entry 0: name of 4294967295 bytes is longer than 1024\n",
         .files = {{"ok.txt", ok_data}}});
  }
  {
    // Data said to lie past the end of the file: an empty file, not
    // stored_length bytes of zeros.
    bytes tail = name_record("far.bin");
    std::uint64_t past_end = tail_offset(1) + tail.size() + 1000;
    rows.push_back({.id = "data-offset-past-end",
                    .fault = "a data offset beyond the end of the file",
                    .archive = encode_archive(1, {{past_end, 0, 0x10000, 0, tail_offset(1)}}, tail),
                    .exit_status = 255,
                    .err = "far.bin: the archive ends inside this entry\n",
                    .files = {{"far.bin", {}}}});
  }
  {
    // A compressed entry cut by the end of the archive: inflated from what
    // is there, with one warning (for the cut), not two. A stored deflate
    // block makes the bytes that come out exactly the ones that went in.
    bytes data = noise_bytes(3000, 11);
    bytes stream = compress_bytes(data, packing::zlib, 0);
    bytes archive = single_entry("cut.bin", stream, 1);
    const std::size_t kept = 1000;  // of the data, behind the 2 + 5 header bytes
    archive.resize(archive.size() - stream.size() + 2 + 5 + kept);
    rows.push_back({.id = "compressed-entry-cut",
                    .fault = "a compressed entry cut by the end of the archive",
                    .archive = archive,
                    .exit_status = 255,
                    .err = "cut.bin: the archive ends inside this entry\n",
                    .files = {{"cut.bin", first(data, kept)}}});
  }
  {
    // A valid zlib header, then a deflate block of the reserved type 3:
    // nothing can be inflated.
    rows.push_back({.id = "zlib-reserved-block-type",
                    .fault = "a damaged zlib stream",
                    .archive = single_entry("bad.bin", {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00}, 1),
                    .exit_status = 255,
                    .err = "bad.bin: compressed data damaged or incomplete\n",
                    .files = {{"bad.bin", {}}}});
  }
  {
    // The gzip trailer's length word is wrong while its checksum is right:
    // every inflated byte stays, with a warning.
    bytes data = noise_bytes(5000, 12);
    bytes stream = compress_bytes(data, packing::gzip);
    stream[stream.size() - 4] ^= 0x01;
    rows.push_back({.id = "gzip-bad-length",
                    .fault = "gzip with a bad trailer (its length word)",
                    .archive = single_entry("len.bin", stream, 1),
                    .exit_status = 255,
                    .err = "len.bin: compressed data damaged or incomplete\n",
                    .files = {{"len.bin", data}}});
  }
  {
    // Deflate data that zlib refuses near their end, under a checksum that
    // matches another inflater's reading of them: what comes out is zlib's
    // reading, with its warning, never the other one. The stream is long
    // enough for that check to run while the file is being written.
    bytes before = noise_bytes(100000, 15);
    bytes zlib_yield = before;
    append(zlib_yield, to_bytes("a"));
    rows.push_back({.id = "deflate-only-zlib-refuses",
                    .fault = "deflate data only a lenient inflater reads, checksum to match",
                    .archive = single_entry("odd.bin", zlib_stream_zlib_refuses(before), 1),
                    .exit_status = 255,
                    .err = "odd.bin: compressed data damaged or incomplete\n",
                    .files = {{"odd.bin", zlib_yield}}});
  }
  {
    // A second gzip member after the first is bytes after the end of a
    // complete stream: ignored, like any trailing bytes.
    bytes data = noise_bytes(2000, 13);
    bytes stream = compress_bytes(data, packing::gzip);
    append(stream, compress_bytes(noise_bytes(500, 14), packing::gzip));
    rows.push_back({.id = "gzip-two-members",
                    .fault = "an over-long stream: a second gzip member behind the first",
                    .archive = single_entry("two.bin", stream, 1),
                    .files = {{"two.bin", data}}});
  }
  {
    // The name of the current folder itself cannot be opened as a file;
    // the run ends there and what came before stays.
    rows.push_back({.id = "name-is-the-folder",
                    .fault = "a name that is the current folder",
                    .archive = build_archive(
                        {{"before.txt", ok_data}, {".", ok_data}, {"after.txt", ok_data}}),
                    .exit_status = 255,
                    .err = "Could not open . (Is a directory)\n",
                    .files = {{"before.txt", ok_data}},
                    .windows_err = "Could not open . (Permission denied)\n"});
  }
}

void texture_rows(std::vector<hostile_archive>& rows) {
  constexpr std::uint32_t mark = 0x00018529;
  {
    // 0x40000001 x 4 x 4 bytes wraps to 16 in 32 bits, and 16 bytes of
    // pixels are there: a 32-bit size test would let the texture through.
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = 0x40000001,
                                  .height = 4,
                                  .swizzle_mark = 0,
                                  .data = noise_bytes(16, 21)});
    rows.push_back(texture_row("argb8-size-wraps-32-bits", "width x height x 4 overflows 32 bits",
                               "wrap.phyre", container));
  }
  {
    // A tag at 100 would have its width and height before the buffer: it
    // is passed over for the real one at 300.
    bytes body = noise_bytes(32, 22);
    bytes container = build_phyr({.tag = "DXT5",
                                  .width = 8,
                                  .height = 4,
                                  .swizzle_mark = 0,
                                  .data = body,
                                  .tag_offset = 300});
    std::memcpy(container.data() + 100, "DXT1", 4);
    rows.push_back(texture_row("tag-in-first-143-bytes", "a tag in the first 143 bytes",
                               "early.phyre", container, "early.dds",
                               dds_file("DXT5", 8, 4, body)));
  }
  {
    // A tag that starts in the last five bytes is never looked at.
    bytes container(300, 0);
    std::memcpy(container.data(), "PHYR", 4);
    std::memcpy(container.data() + container.size() - 5, "DXT1", 4);
    rows.push_back(
        texture_row("tag-in-last-5-bytes", "a tag in the last 5 bytes", "late.phyre", container));
  }
  {
    // The body length claims 4 GiB; the DDS holds the bytes that are there.
    bytes body = noise_bytes(24, 23);
    bytes container = build_phyr({.tag = "DXT1",
                                  .width = 4,
                                  .height = 4,
                                  .swizzle_mark = 0,
                                  .data = body,
                                  .body_length = 0xFFFFFFFF});
    rows.push_back(texture_row("dxt-body-past-buffer", "a body length that runs past the buffer",
                               "long.phyre", container, "long.dds", dds_file("DXT1", 4, 4, body)));
  }
  {
    // 0 x 0 with the mark: the unswizzle sees the empty block once.
    bytes container =
        build_phyr({.tag = "ARGB8", .width = 0, .height = 0, .swizzle_mark = mark, .data = {}});
    rows.push_back(texture_row("argb8-zero-by-zero-swizzled",
                               "zero dimensions with the swizzle mark", "none.phyre", container,
                               "none.bmp", empty_bitmap(0, 0), uh_oh));
  }
  {
    // Width 0 and 2^32 - 1 rows with the mark: no pixels, nothing to
    // reorder, and the flip must not walk billions of empty rows (found by
    // fuzzing). The height goes into the bitmap as given.
    bytes container = build_phyr(
        {.tag = "ARGB8", .width = 0, .height = 0xFFFFFFFF, .swizzle_mark = mark, .data = {}});
    rows.push_back(texture_row("argb8-no-columns-swizzled", "zero width, huge height, swizzle mark",
                               "tall.phyre", container, "tall.bmp", empty_bitmap(0, 0xFFFFFFFF)));
  }
  {
    // No rows, but a row of 16 GiB: no image can hold it; dropped silently.
    bytes container = build_phyr(
        {.tag = "ARGB8", .width = 0xFFFFFFFF, .height = 0, .swizzle_mark = 0, .data = {}});
    rows.push_back(texture_row("argb8-huge-width-no-rows", "huge width, zero height, no mark",
                               "wide.phyre", container));
  }
  {
    // Huge both ways with the mark: the pixels are not there; dropped
    // before anything is allocated or reordered.
    bytes container = build_phyr({.tag = "ARGB8",
                                  .width = 0xFFFFFFFF,
                                  .height = 0xFFFFFFFF,
                                  .swizzle_mark = mark,
                                  .data = noise_bytes(64, 24)});
    rows.push_back(texture_row("argb8-huge-swizzled", "huge dimensions with the swizzle mark",
                               "huge.phyre", container));
  }
  {
    // The texture's name is formed from the whole stored name, NUL and all,
    // and opened up to the NUL: "a\0/../../x.dds" is the file "a".
    bytes body = noise_bytes(16, 25);
    bytes container =
        build_phyr({.tag = "DXT1", .width = 4, .height = 4, .swizzle_mark = 0, .data = body});
    rows.push_back(texture_row(
        "texture-name-nul-hides-unsafe-tail", "a texture name whose unsafe part hides behind a NUL",
        std::string("a.phyre\0/../../x.phyre", 22), container, "a", dds_file("DXT1", 4, 4, body)));
  }
}

}  // namespace

std::vector<hostile_archive> hostile_archives() {
  std::vector<hostile_archive> rows;
  extract_rows(rows);
  texture_rows(rows);
  return rows;
}
