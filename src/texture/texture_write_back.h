#pragma once
// The way back from a converted copy to its container: the bytes a DDS or
// bitmap beside a PHYR container puts into the container's texture, so
// that converting the new container writes that copy's pixels again. Only
// what goes back unchanged goes back: no resizing, no colour conversion, no
// compression into blocks. Opens and prints nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/composed_file.h"
#include "texture/texture_info.h"

enum class write_back_verdict {
  no_copy,       // the container gives no converted file (no tag, an unsafe name, pixels beyond it)
  same,          // the copy is what the conversion writes, byte for byte
  not_a_copy,    // a .dds that is no DDS file, a .bmp that is no bitmap
  refused,       // a copy that cannot go back: what and holds say what differs
  written_back,  // texture holds the container's new texture bytes, at offset
};

struct texture_write_back {
  write_back_verdict verdict = write_back_verdict::no_copy;
  std::string copy_path;     // the converted file's name (texture_file_name); empty for no_copy
  std::string what;          // refused: what the copy has ("24 bits a pixel")
  std::string holds;         // refused: what the container has instead ("32 (ARGB8)")
  std::string kind;          // what the container holds, as a line names it ("DXT1 blocks")
  std::uint32_t offset = 0;  // where the texture's bytes begin in the container
  std::vector<std::uint8_t> texture;  // written_back: the bytes that replace them
};

// Judges copy, the bytes of the file at the converted name of the
// container (its stored name given, data of length bytes), against what
// convert_texture writes for it:
// - DXT1 / DXT5: a DDS of the same FourCC (or the extended header's BC1 /
//   BC3, in any of their three DXGI forms), width and height, one picture
//   (no array, no cube map), whose block data are exactly as long as the
//   ones the conversion copies out: they replace the bytes from tag + 42.
// - ARGB8: a 32-bit bitmap of the same width and height, uncompressed or
//   with bit masks that keep each pixel's bytes in place (blue, green, red,
//   alpha; alpha 0 or the top byte), holding every row at its pixel offset
//   whatever its header's size, read with the bitmap reader. Linear: the
//   rows replace the pixels from tag + 43. Swizzled: each pixel goes back
//   to the place the PS3 order took it from; a changed pixel where that
//   order reaches none (sizes it cannot fill, such as 1 x 1) is refused,
//   and container pixels it never reads stay as they are.
// Data are only read.
texture_write_back write_texture_back(const shared_block& data, std::uint32_t length,
                                      const std::string& stored_name, byte_span copy);

// The texture of a container that gives a converted file, as a write-back
// from any picture works on it. Points into the container's bytes.
struct container_texture {
  texture_info info;
  std::string copy_path;                // texture_file_name's path
  std::uint32_t offset = 0;             // where its bytes begin
  std::span<const std::uint8_t> bytes;  // DXT: the block data the .dds holds
                                        // (dds_body); ARGB8: width * height * 4
  bool swizzled = false;                // ARGB8 in the PS3 order
};
std::optional<container_texture> find_container_texture(const shared_block& data,
                                                        std::uint32_t length,
                                                        const std::string& stored_name);

// ARGB8: the container's pixels as its .bmp holds them, each B, G, R, A,
// the bottom row first; pixels the PS3 order never reaches are 0.
std::vector<std::uint8_t> argb8_copy_pixels(const container_texture& texture);

// ARGB8: whether the PS3 order places every pixel of the picture (always
// for linear pixels), so that no picture's pixel can be refused.
bool argb8_every_pixel_placed(const container_texture& texture);

// ARGB8: pixels laid out as argb8_copy_pixels gives them put into the
// container's order (swizzled again where it is marked): written_back with
// the texture's new bytes, or refused for a changed pixel where the PS3
// order reaches none. Container pixels that order never reads stay.
texture_write_back argb8_pixels_back(const container_texture& texture,
                                     std::span<const std::uint8_t> pixels);
