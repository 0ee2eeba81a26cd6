#pragma once
// What the run does for one entry, worked out before any of it is done: its
// effects, in the order the run applies them. Preparing an entry makes one
// (extract/prepare_entry.h); the run's loop applies it (extract/extract.cpp),
// strictly in table order, whichever thread prepared it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "files/composed_file.h"
#include "files/output_file.h"
#include "texture/texture_info.h"

// A line on a stream: a warning on standard error (the run goes on, and its
// final status becomes -1), or the unswizzle's diagnostic on standard
// output, `times` times over.
struct stream_line {
  bool warning = true;  // standard error and the status, else standard output
  std::string text;     // the whole line
  std::uint32_t times = 1;
};

// How an entry's bytes are held in the archive, and the texture a file
// holds, for the long listing (dunmarrow-list --long).
enum class entry_holding : std::uint8_t { stored, zlib, gzip };
struct listed_detail {
  entry_holding holding = entry_holding::stored;
  std::uint32_t stored_length = 0;  // the entry's stored bytes, as its record says
  bool texture = false;             // a texture was found: the fields below hold it
  texture_kind kind = texture_kind::dxt1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool swizzled = false;
};

// A file to create and write; a failure ends the run. Should the door
// refuse it, its line names the entry it is made from (files/output_file.h).
struct file_to_write {
  std::string path;  // created, or listed, up to its first NUL byte
  output_role role = output_role::named_file;
  std::string entry_name;
  std::vector<file_part> parts;
  listed_detail detail;  // for made_from_named_file, entry_name is the container
};

// The line that ends the run, on standard error; status -1.
struct run_end_line {
  std::string text;
};

using entry_effect = std::variant<stream_line, file_to_write, run_end_line>;

struct entry_result {
  std::vector<entry_effect> effects;
  std::size_t held_bytes = 0;  // memory the parts keep alive, roughly
};
