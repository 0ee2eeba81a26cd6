#pragma once
// Uncompressed ARGB8 textures as 32-bit bitmaps.

#include <cstdint>
#include <string>
#include <vector>

#include "files/composed_file.h"
#include "texture/texture_file.h"
#include "texture/texture_info.h"

struct argb8_bitmap {
  std::vector<file_part> parts;   // the file's bytes in order; empty when there is none
  bool dropped = false;           // pixels beyond the data: no file, and no word of it
  std::uint32_t diagnostics = 0;  // unswizzle_diagnostic lines that go out before the file
  std::string run_end_line;       // not empty: the composer's refusal, which ends the run
};

// Composes the bitmap from the width x height x 4 pixel bytes at tag + 43,
// each pixel's bytes in the order the container keeps them, through the
// bitmap writer's composer with flags 0; path is what its refusal names.
// When the swizzle_mark at tag - 91 is 0x00018529 the pixels are first
// unswizzled and the rows reversed (unswizzle_ps3), and diagnostics counts
// the unswizzle_diagnostic lines that go out before the file. Pixels that
// do not fit in the buffer (sizes taken in 64 bits), or a row of 4 GiB or
// more, drop the texture without a word (dropped). A composer's refusal (a
// bitmap too large) becomes run_end_line. Linear rows are taken from data
// as they stand and share its ownership. The unswizzled picture goes into
// a block pictures gives, cleared first (from the heap when it is empty).
// Opens and prints nothing; data are only read.
argb8_bitmap compose_argb8_bitmap(const shared_block& data, std::uint32_t length,
                                  const texture_info& texture, const std::string& path,
                                  const picture_source& pictures = {});
