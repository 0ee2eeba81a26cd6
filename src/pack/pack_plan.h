#pragma once
// The archive a run writes: the header's uninterpreted bytes and the
// entries in table order, each with the file its data come from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "files/file_io.h"

struct pack_entry {
  std::string path;        // the file the data come from, as it is opened
  std::string name;        // the name record's bytes, all of them
  std::uint64_t size = 0;  // the file's length when it was looked at
  std::uint64_t compressed_flag =
      0;  // written as it is: 0 stores the data, anything else compresses
  bool store_unless_smaller = false;  // store the data when their stream is no shorter
  std::array<std::uint8_t, entry_unused_size> unused{};  // entry bytes 20..23
  file_identity
      identity;  // who the file was when looked at, where the platform says (walked_file.h)
  // Taken from the original as it is: its size stored bytes at
  // original_offset in the file at path (the original), compressed_flag
  // as the original has it, never compressed again.
  bool from_original = false;
  std::uint64_t original_offset = 0;
  // Packed from its file, for an entry the original compresses: where its
  // stream lies there, and the line said when the original's unpack of it
  // was not whole (empty: not judged).
  std::string original_path{};
  std::uint64_t original_stream_offset = 0;
  std::uint64_t original_stream_length = 0;
  std::string damaged_line{};
  std::string cut_at_limit_line{};
  // Laid out like an original: the entry's stored bytes there, for one
  // that may have to come from it after all (texture_copies.h).
  std::uint64_t original_data_offset = 0;
  std::uint64_t original_stored_size = 0;
  std::uint64_t original_compressed_flag = 0;
  // Not empty: the texture inside goes out replaced by this copy's
  // (texture_copies.h), which was texture_copy_size bytes and the file
  // texture_copy_identity when judged (walked_file.h).
  std::string texture_copy{};
  std::uint64_t texture_copy_size = 0;
  file_identity texture_copy_identity{};
  std::uint64_t texture_copy_memory = 0;  // what decoding and encoding it hold besides
  bool texture_copy_opaque = false;       // --opaque: an opaque picture's alpha goes in too
};

// What putting a texture copy back did, found when the entry is prepared.
struct write_back_counts {
  bool encoded = false;        // a picture encoded into the container's DXT blocks
  bool largest_level = false;  // a DDS of mipmaps: its largest level went in
  bool kept_alpha = false;     // the container's alpha kept
  std::uint64_t memory = 0;    // held while it is put back, besides copy and container
};

// The containers whose bytes the copies put back changed, as the summary
// counts them.
struct write_back_tally {
  std::size_t written_back = 0;
  std::size_t encoded = 0;
  std::size_t largest_level = 0;
  std::size_t kept_alpha = 0;
};

struct pack_plan {
  std::array<std::uint8_t, header_unused_size> header_unused{};  // header bytes 0..19
  std::vector<pack_entry> entries;
  // Laid out like an original: its file, the alignment of every entry's
  // data (zeros before them) and its bytes after everything its entries
  // use, written after the last entry's data.
  std::string original;
  std::uint64_t data_alignment = 1;
  std::uint64_t trailer_offset = 0;
  std::uint64_t trailer_length = 0;
};
