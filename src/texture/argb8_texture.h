#pragma once
// Uncompressed ARGB8 textures as 32-bit bitmaps.

#include <cstdint>

#include "texture/texture_file.h"
#include "texture/texture_info.h"
#include "util/composed_file.h"

// Composes the bitmap named out.path (the caller names it) into out's parts
// from the width x height x 4 pixel bytes at tag + 43, each pixel's bytes in
// the order the container keeps them, through the bitmap writer's composer
// with flags 0. When the swizzle_mark at tag - 91 is 0x00018529 the
// pixels are first unswizzled and the rows reversed (unswizzle_ps3), and
// out.diagnostics counts the unswizzle_diagnostic lines that go out before
// the file. Pixels that do not fit in the buffer (sizes taken in 64 bits),
// or a row of 4 GiB or more, drop the texture without a word
// (out.dropped). A composer's refusal (a bitmap too large) becomes
// out.run_end_line. Linear rows are taken from data as they stand and share
// its ownership. The unswizzled picture goes into a block pictures gives,
// cleared first, when it is set. Opens and prints nothing; data are only
// read.
void write_argb8_texture(const shared_block& data, std::uint32_t length,
                         const texture_info& texture, texture_file& out,
                         const picture_source& pictures = {});
