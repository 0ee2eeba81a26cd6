#include "extract/prepare_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "archive_builder.h"
#include "extract/entry_buffer.h"
#include "files/file_io.h"
#include "names/byte_order.h"
#include "opened_archive.h"
#include "phyr_builder.h"
#include "pipeline/memory_budget.h"
#include "program_runner.h"
#include "stepped_bytes.h"
#include "written_bytes.h"

namespace {

// An entry's effects written out one a line, in order, so that a row states
// them as a user would read them: the line on its stream, or the file with
// the name a refusal of it would give, its role and its size.
struct prepared {
  std::string effects;
  std::map<std::string, bytes> files;  // by the path opened
};

std::string describe(const entry_effect& effect) {
  if (const auto* line = std::get_if<stream_line>(&effect)) {
    return (line->warning ? "warning: " : "stdout x" + std::to_string(line->times) + ": ") +
           line->text;
  }
  if (const auto* end = std::get_if<run_end_line>(&effect)) return "end: " + end->text;
  const auto& file = std::get<file_to_write>(effect);
  return std::string(file.role == output_role::named_file ? "entry " : "texture ") +
         file.path.c_str() + " of " + file.entry_name.c_str() + ", " +
         std::to_string(written_bytes(file).size()) + " bytes\n";
}

// Prepares every entry of the archive, one after another as the loop does.
prepared prepare_all(const bytes& archive_bytes) {
  temp_folder folder;
  const std::filesystem::path path = folder.path() / "archive.dat";
  write_file(path, archive_bytes);
  archive_file archive = open_written_archive(path);
  // The records straight from the bytes: every row's table is whole.
  const std::uint32_t count = parse_archive_header(archive_bytes.data()).entry_count;
  prepared out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const archive_entry entry =
        parse_archive_entry(archive_bytes.data() + archive_header_size + i * archive_entry_size);
    const entry_result result = prepare_entry(archive, i, entry);
    for (const entry_effect& effect : result.effects) {
      out.effects += describe(effect);
      if (const auto* file = std::get_if<file_to_write>(&effect)) {
        out.files[file->path.c_str()] = written_bytes(*file);
      }
    }
  }
  close_file(archive.fd);
  return out;
}

bytes one_entry(const std::string& name, const bytes& data, packing pack = packing::stored) {
  return build_archive({{name, data, pack}});
}

// One entry whose stored bytes are given as they are, marked compressed.
bytes compressed_as_is(const std::string& name, const bytes& stored) {
  bytes tail = name_record(name);
  append(tail, stored);
  // The name record is 4 bytes of length and then the name, and the data follow it. For bad.bin
  // they start at tail_offset(1) + 4 + 7, while the record's last field points at the name record
  // itself. Writing the record by hand means stored need not be a valid stream.
  const std::uint64_t data_at = tail_offset(1) + 4 + name.size();
  return encode_archive(
      1, {{data_at, 1, static_cast<std::uint32_t>(stored.size()), 0, tail_offset(1)}}, tail);
}

// An archive whose one record lies: its stored length (or its name) runs
// past the end of the file, which holds only tail after the table.
bytes cut_archive(std::uint32_t stored_length, const bytes& tail, std::uint64_t data_at) {
  // data_at comes from the caller because tail may stop inside the name: {5, 0} is only half of
  // the 4-byte length, with no data behind it.
  return encode_archive(1, {{data_at, 0, stored_length, 0, tail_offset(1)}}, tail);
}

bytes pattern(std::size_t size) { return stepped_bytes(size, 7, 251); }

bytes first(const bytes& data, std::size_t count) {
  // count must not exceed data.size(), as the range is not clamped.
  return bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
}

bytes phyr(const std::string& tag, std::uint32_t width, std::uint32_t height, std::uint32_t mark,
           const bytes& data) {
  return build_phyr(
      {.tag = tag, .width = width, .height = height, .swizzle_mark = mark, .data = data});
}

TEST(PrepareEntry, MapsEachRecordToItsEffects) {
  const bytes text = to_bytes("hello, archive\n");
  const bytes big = pattern((20u << 20) + 1000);
  const bytes blocks = pattern(32);
  const bytes dxt1 = phyr("DXT1", 8, 8, 0, blocks);
  const bytes pixels = pattern(16);  // 2 x 2
  const bytes linear = phyr("ARGB8", 2, 2, 0, pixels);
  const bytes one_swizzled = phyr("ARGB8", 1, 1, 0x00018529, pattern(4));
  const bytes beyond = phyr("ARGB8", 4, 4, 0, pattern(16));  // 4 x 4 pixels, 2 x 2 there
  bytes cut_name = name_record("c.bin");
  append(cut_name, first(text, 10));
  // gzip members whose length field (their last four bytes) lies, and one
  // followed by bytes that read as a length of one.
  const auto gzip_saying = [](const bytes& data, std::uint32_t length) {
    bytes stream = compress_bytes(data, packing::gzip);
    store_le32(stream.data() + stream.size() - 4, length);
    return stream;
  };
  bytes gzip_then_one = compress_bytes(text, packing::gzip);
  append(gzip_then_one, bytes{0, 0, 0, 0, 1, 0, 0, 0});

  struct entry_case {
    const char* fault;  // what an implementation that fails the row gets wrong
    bytes archive;
    std::string effects;
    std::map<std::string, bytes> files;  // contents the row fixes
  };
  const entry_case cases[] = {
      {"a stored entry is not written as it stands",
       one_entry("a.txt", text),
       "entry a.txt of a.txt, 15 bytes\n",
       {{"a.txt", text}}},
      {"a zlib entry is not inflated",
       one_entry("z.txt", text, packing::zlib),
       "entry z.txt of z.txt, 15 bytes\n",
       {{"z.txt", text}}},
      {"a gzip entry is not inflated",
       one_entry("g.txt", text, packing::gzip),
       "entry g.txt of g.txt, 15 bytes\n",
       {{"g.txt", text}}},
      {"damaged data go without a word, or their file is not written",
       compressed_as_is("bad.bin", {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00}),  // block type 3
       "warning: bad.bin: compressed data damaged or incomplete\n"
       "entry bad.bin of bad.bin, 0 bytes\n",
       {}},
      {"the cut at 20 MiB is silent, or keeps other bytes than the first",
       one_entry("big.bin", big, packing::zlib),
       "warning: big.bin: inflated data cut at 20971520 bytes\n"
       "entry big.bin of big.bin, 20971520 bytes\n",
       {{"big.bin", first(big, 20u << 20)}}},
      {"a gzip length field saying less than the member holds cuts the data or hides the fault",
       compressed_as_is("less.bin", gzip_saying(text, 3)),
       "warning: less.bin: compressed data damaged or incomplete\n"
       "entry less.bin of less.bin, 15 bytes\n",
       {{"less.bin", text}}},
      {"a gzip length field saying more than the member holds is believed",
       compressed_as_is("more.bin", gzip_saying(text, 4000)),
       "warning: more.bin: compressed data damaged or incomplete\n"
       "entry more.bin of more.bin, 15 bytes\n",
       {{"more.bin", text}}},
      {"bytes after a gzip member taken for its length cut the data",
       compressed_as_is("after.bin", gzip_then_one),
       "entry after.bin of after.bin, 15 bytes\n",
       {{"after.bin", text}}},
      {"a gzip member beyond 20 MiB whose length field says less is not cut at 20 MiB",
       compressed_as_is("lie.bin", gzip_saying(big, 1000)),
       "warning: lie.bin: inflated data cut at 20971520 bytes\n"
       "entry lie.bin of lie.bin, 20971520 bytes\n",
       {{"lie.bin", first(big, 20u << 20)}}},
      {"an entry cut by the end of the archive is silent or loses what is there",
       cut_archive(100, cut_name, tail_offset(1) + 4 + 5),
       "warning: c.bin: the archive ends inside this entry\n"
       "entry c.bin of c.bin, 10 bytes\n",
       {{"c.bin", first(text, 10)}}},
      {"a name cut before its length is opened as an empty name",
       cut_archive(0, {5, 0}, 0),
       "warning: Skipping entry 0: the archive ends inside its name\n",
       {}},
      {"a name longer than 1024 bytes is read",
       one_entry(std::string(1025, 'n'), text),
       "warning: Skipping entry 0: name of 1025 bytes is longer than 1024\n",
       {}},
      {"a parent folder is reached",
       one_entry("../x", text),
       "warning: Skipping ../x: path leaves the current directory\n",
       {}},
      {"an absolute name is written",
       one_entry("/abs/x", text),
       "warning: Skipping /abs/x: path leaves the current directory\n",
       {}},
      {"a backslash is not a separator",
       one_entry("a\\..\\..\\x", text),
       "warning: Skipping a\\..\\..\\x: path leaves the current directory\n",
       {}},
      {"the tail behind a NUL is judged instead of the name opened",
       one_entry(std::string("ok\0/../x", 8), text),
       "entry ok of ok, 15 bytes\n",
       {}},
      {"a DXT1 texture gets no DDS file beside its container",
       one_entry("t.phyre", dxt1),
       "entry t.phyre of t.phyre, " + std::to_string(dxt1.size()) + " bytes\n" +
           "texture t.dds of t.phyre, 160 bytes\n",
       {{"t.phyre", dxt1}}},
      {"a compressed container is converted from its stored bytes",
       one_entry("t.phyre", dxt1, packing::zlib),
       "entry t.phyre of t.phyre, " + std::to_string(dxt1.size()) + " bytes\n" +
           "texture t.dds of t.phyre, 160 bytes\n",
       {{"t.phyre", dxt1}}},
      {"linear ARGB8 pixels are not a bitmap of headers and the pixels",
       one_entry("p.phyre", linear),
       "entry p.phyre of p.phyre, " + std::to_string(linear.size()) + " bytes\n" +
           "texture p.bmp of p.phyre, 70 bytes\n",
       {}},
      {"the unswizzle's lines do not go out before the bitmap, or not each time",
       one_entry("s.phyre", one_swizzled),
       "entry s.phyre of s.phyre, " + std::to_string(one_swizzled.size()) + " bytes\n" +
           "stdout x4: unswizzle_ps3_int: uh oh\n" + "texture s.bmp of s.phyre, 58 bytes\n",
       {}},
      {"a texture whose pixels are not there is not dropped in silence",
       one_entry("d.phyre", beyond),
       "entry d.phyre of d.phyre, " + std::to_string(beyond.size()) + " bytes\n",
       {}},
      {"a texture name that leaves the folder once .phyre goes is written",
       one_entry("..phyre./x.phyre.y", dxt1),
       "entry ..phyre./x.phyre.y of ..phyre./x.phyre.y, " + std::to_string(dxt1.size()) +
           " bytes\n" +
           "warning: Skipping texture of ..phyre./x.phyre.y: path leaves the current directory\n",
       {}},
      {"a stored entry shorter than the tag is read past its end, or dropped",
       one_entry("p3.bin", to_bytes("PHY")),
       "entry p3.bin of p3.bin, 3 bytes\n",
       {{"p3.bin", to_bytes("PHY")}}},
      {"data that only start like a container give a texture",
       one_entry("n.phyre", to_bytes("PHYR without a tag")),
       "entry n.phyre of n.phyre, 18 bytes\n",
       {}},
  };
  for (const entry_case& c : cases) {
    const prepared got = prepare_all(c.archive);
    EXPECT_EQ(got.effects, c.effects) << c.fault;
    for (const auto& [path, contents] : c.files) {
      ASSERT_TRUE(got.files.count(path)) << c.fault << ": " << path;
      EXPECT_TRUE(got.files.at(path) == contents) << c.fault << ": " << path;
    }
  }
}

// A stored entry that is no texture is copied into its file when it is
// written: preparing it must neither hold its bytes nor take them from the
// budget, while a stored texture, read whole, holds its data and, with the
// swizzle undone, a picture; a compressed entry holds what it inflates to,
// not the whole inflation block.
TEST(PrepareEntry, TakesFromTheBudgetWhatTheResultHolds) {
  const bytes text = pattern(1u << 20);
  const bytes container = phyr("ARGB8", 256, 256, 0x00018529, pattern(256 * 256 * 4));
  const bytes inflated = pattern(3u << 20);
  temp_folder folder;
  const std::filesystem::path path = folder.path() / "archive.dat";
  write_file(
      path,
      build_archive({{"a.bin", text}, {"t.phyre", container}, {"z.bin", inflated, packing::zlib}}));
  const bytes archive_bytes = read_file(path);
  archive_file archive = open_written_archive(path);
  struct row {
    const char* fault;  // what a wrong take looks like
    std::size_t at_least;
    std::size_t at_most;
  };
  const row rows[] = {
      {"a copied entry takes the bytes it does not hold", 0, 0},
      {"a stored texture's data or picture not taken, or the room for the picture kept",
       2 * container.size() - 4096, 2 * container.size()},
      {"the inflated bytes not taken, or the stored bytes or the rest of the block kept",
       inflated.size(), inflated.size() + 4096},
  };
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].fault);
    const archive_entry record =
        parse_archive_entry(archive_bytes.data() + archive_header_size + i * archive_entry_size);
    memory_budget budget(64u << 20);
    shared_charge charge = charge_entry(budget, i);
    {
      entry_result result = prepare_entry(archive, i, record, charge.get());
      EXPECT_GE(charge->bytes, rows[i].at_least);
      EXPECT_LE(charge->bytes, rows[i].at_most);
      EXPECT_EQ(budget.held, charge->bytes);
    }
    charge.reset();
    EXPECT_EQ(budget.held, 0u) << "the charge not given back with its last holder";
  }
  close_file(archive.fd);
}

// Room is taken for what an entry says it holds before it is inflated or
// converted: a gzip member's length, where a zlib stream, which says
// nothing, needs the whole inflation block. With too little room for a
// block and the takes that would wait refused, the one prepares, the
// other stops.
TEST(PrepareEntry, TakesRoomForWhatAStreamSaysItHolds) {
  const bytes inflated = pattern(1u << 20);
  temp_folder folder;
  const std::filesystem::path path = folder.path() / "archive.dat";
  write_file(path, build_archive(
                       {{"g.bin", inflated, packing::gzip}, {"z.bin", inflated, packing::zlib}}));
  const bytes archive_bytes = read_file(path);
  archive_file archive = open_written_archive(path);
  const struct {
    const char* fault;  // what a wrong take looks like
    bool prepares;
  } rows[] = {
      {"a gzip member's length not trusted as the request", true},
      {"a zlib stream inflated beyond the room taken for it", false},
  };
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].fault);
    const archive_entry record =
        parse_archive_entry(archive_bytes.data() + archive_header_size + i * archive_entry_size);
    memory_budget budget(4u << 20);
    interrupt_takes(budget, true);
    set_loop_entry(budget, 7);  // not this entry: its takes would wait
    shared_charge charge = charge_entry(budget, i);
    bool prepared = false;
    try {
      entry_result result = prepare_entry(archive, i, record, charge.get());
      prepared = true;
      EXPECT_EQ(charge->bytes, inflated.size());
    } catch (const preparing_stopped&) {}
    EXPECT_EQ(prepared, rows[i].prepares);
    charge.reset();
    EXPECT_EQ(budget.held, 0u) << "the charge not given back with its last holder";
  }
  close_file(archive.fd);
}

// A picture made in a block kept for reuse is cleared first: pixels the
// unswizzle does not reach (a side that is no power of two) are zero, as
// in a fresh picture, not what the block held before.
TEST(PrepareEntry, APictureInAReusedBlockIsClearedFirst) {
  const bytes container = phyr("ARGB8", 6, 5, 0x00018529, pattern(6 * 5 * 4));
  const bytes archive_bytes = one_entry("t.phyre", container);
  const prepared fresh = prepare_all(archive_bytes);
  // Kept blocks full of other bytes: a compressed entry's, let go.
  prepare_all(one_entry("n.bin", pattern(4u << 20), packing::zlib));
  const prepared reused = prepare_all(archive_bytes);
  EXPECT_EQ(reused.effects, fresh.effects);
  ASSERT_TRUE(fresh.files.count("t.bmp"));
  EXPECT_TRUE(reused.files.at("t.bmp") == fresh.files.at("t.bmp"));
}

// The blocks of max_inflated_size an entry prepared alone leaves spare once
// it is let go of: every block it took goes back there, so their count is
// what it took. A small entry's bytes take a block of their own size, never
// a whole one.
TEST(PrepareEntry, AnEntryTakesOnlyTheBlocksItNeeds) {
  struct row {
    const char* fault;  // what a wrong take looks like
    bytes archive;
    std::size_t blocks;
  };
  const row rows[] = {
      {"a compressed entry's stored bytes read into a whole block beside its inflation's",
       one_entry("z.bin", to_bytes("inside"), packing::zlib), 1},
      {"a small stored texture's data read into an inflation block it never inflates into",
       one_entry("t.phyre", phyr("DXT1", 64, 64, 0, pattern(64 * 64 / 2))), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    // Every spare block out of the way, for the count to be the entry's.
    std::vector<block_ptr> others;
    while (block_ptr block = take_spare_block_if_any()) others.push_back(std::move(block));
    prepare_all(r.archive);
    std::vector<block_ptr> taken;
    while (block_ptr block = take_spare_block_if_any()) taken.push_back(std::move(block));
    EXPECT_EQ(taken.size(), r.blocks);
  }
}

}  // namespace
