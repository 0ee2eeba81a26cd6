#pragma once
// What converting a texture gives: the file it goes to, composed in memory,
// or the reason there is none. Nothing here opens a file or prints.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/composed_file.h"
#include "texture/texture_info.h"

// Where an unswizzled picture's pixels go: a block of at least `bytes`
// bytes, any contents (the conversion clears it). Empty: a fresh block
// from the heap.
using picture_source = std::function<std::shared_ptr<std::uint8_t[]>(std::uint32_t bytes)>;

struct texture_file {
  std::string path;               // where the texture goes; empty when no texture was found
  bool refused = false;           // path would leave the current folder: nothing was converted
  bool dropped = false;           // ARGB8 pixels beyond the data: no file, and no word of it
  std::uint32_t diagnostics = 0;  // unswizzle_diagnostic lines that go out before the file
  std::string run_end_line;       // not empty: the line that ends the run instead of the file
  std::vector<file_part> parts;   // the file's bytes in order
  texture_info found;             // the texture behind the tag, when path is not empty
  bool swizzled = false;          // ARGB8 pixels in the PS3 order (the container's mark)
};
