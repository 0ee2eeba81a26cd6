#pragma once
// Uncompressed ARGB8 textures written as 32-bit bitmaps.

#include <cstdint>
#include <string>

#include "texture/texture_info.h"

// Writes base_name + ".bmp" from the width x height x 4 pixel bytes at
// tag + 43, each pixel's bytes in the order the container keeps them. When
// the swizzle_mark at tag - 91 is 0x00018529 the pixels are first unswizzled
// and the rows reversed. Pixels that do not fit in the buffer (sizes taken
// in 64 bits), or a row of 4 GiB or more, drop the texture without a word.
// The buffer is only read.
void write_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                         const texture_info& texture, const std::string& base_name);
