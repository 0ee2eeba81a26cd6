#pragma once
// Uncompressed ARGB8 textures written as 32-bit bitmaps.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image/codec_registry.h"
#include "image/image.h"
#include "texture/texture_info.h"

// The pixels of an ARGB8 texture as its bitmap takes them, nothing written
// or printed. present is false for a texture dropped without a word (see
// write_argb8_texture); else pixels are width x height x 4 bytes, the
// container's own for linear rows, those of picture once unswizzled, and
// diagnostics counts the unswizzle_diagnostic lines to print before the
// bitmap.
struct argb8_pixels {
  bool present = false;
  std::uint32_t diagnostics = 0;
  std::unique_ptr<image> picture;  // stays put when the record moves, and pixels with it
  std::span<const std::uint8_t> pixels;
};
argb8_pixels read_argb8_pixels(const std::uint8_t* data, std::uint32_t length,
                               const texture_info& texture);

// The bitmap write_argb8_texture writes to path, composed in memory: the
// pixels, and the file's bytes (or the line that refuses it) made of them.
struct argb8_bitmap {
  argb8_pixels pixels;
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
