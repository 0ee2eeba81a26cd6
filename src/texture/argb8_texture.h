#pragma once
// Uncompressed ARGB8 textures written as 32-bit bitmaps.

#include <cstdint>
#include <memory>
#include <string>

#include "image/codec_registry.h"
#include "image/image.h"

#include "texture/texture_info.h"

// The bitmap write_argb8_texture writes, composed and nothing opened or
// printed. has_file is false for a texture dropped without a word; else
// file holds the bitmap (or its refusal line), its rows pointing into
// picture for swizzled pixels and into data for linear ones, and
// diagnostics counts the unswizzle_diagnostic lines to print before it.
struct argb8_bitmap {
  bool has_file = false;
  std::uint32_t diagnostics = 0;
  std::unique_ptr<image> picture;  // the unswizzled pixels, which stay put when the result moves
  image_file_bytes file;
};
argb8_bitmap compose_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                                   const texture_info& texture, const std::string& path);

// Writes base_name + ".bmp" from the width x height x 4 pixel bytes at
// tag + 43, each pixel's bytes in the order the container keeps them. When
// the swizzle_mark at tag - 91 is 0x00018529 the pixels are first unswizzled
// and the rows reversed. Pixels that do not fit in the buffer (sizes taken
// in 64 bits), or a row of 4 GiB or more, drop the texture without a word.
// The buffer is only read.
void write_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                         const texture_info& texture, const std::string& base_name);
