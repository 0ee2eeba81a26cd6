/*
 * Reads the largest level of a DDS into RGBA pixels. Both entry points go through read_shape,
 * which settles the format from the legacy or the extended header, then the sides and mipmap
 * count, then checks that the whole chain fits in the file. A refusal is a phrase in
 * header.refusal, and an empty one means that every check passed. read_dds relies on those checks
 * when it walks the pixels without testing bounds again.
 */
#include "picture/dds_picture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "names/byte_order.h"
#include "picture/dxt_decode.h"
#include "texture/dds_layout.h"

namespace {

// Where each channel of an uncompressed pixel lies, as a byte index;
// alpha -1: none.
struct channel_bytes {
  int red = 0, green = 1, blue = 2, alpha = -1;
};

// What the headers say, and where the largest level lies.
struct dds_shape {
  picture_header header;
  // Moves past the extended header when there is one; the largest level always comes first in the
  // data.
  std::size_t data_offset = dds_header_size;
  std::uint32_t pixel_bytes = 0;  // uncompressed: bytes a pixel
  channel_bytes channels;
};

// Both sides are taken as little-endian numbers, so the letters compare in file order: "DXT1" is
// 0x31545844.
bool fourcc_is(std::uint32_t fourcc, const char* name) {
  return fourcc == load_le32(reinterpret_cast<const std::uint8_t*>(name));
}

// The byte a mask of one whole byte selects within pixel_bytes, or -1.
int byte_of(std::uint32_t mask, std::uint32_t pixel_bytes) {
  // Stopping at pixel_bytes keeps a 24-bit pixel from naming a fourth byte: the mask 0xFF000000
  // gives 3 for 4 bytes and -1 for 3.
  for (std::uint32_t i = 0; i < pixel_bytes; ++i)
    if (mask == 0xFFu << (8 * i)) return static_cast<int>(i);
  return -1;
}

std::string numbered(const char* format, std::uint32_t value) {
  char words[80];
  std::snprintf(words, sizeof words, format, static_cast<unsigned>(value));
  return words;
}

// The words for a FourCC this reader does not decode.
std::string other_fourcc(std::uint32_t fourcc) {
  if (fourcc_is(fourcc, "DXT2")) return "DXT2 blocks";
  if (fourcc_is(fourcc, "DXT4")) return "DXT4 blocks";
  if (fourcc_is(fourcc, "ATI1") || fourcc_is(fourcc, "BC4U") || fourcc_is(fourcc, "BC4S"))
    return "BC4 blocks";
  if (fourcc_is(fourcc, "ATI2") || fourcc_is(fourcc, "BC5U") || fourcc_is(fourcc, "BC5S"))
    return "BC5 blocks";
  // The fifth byte stays 0 and ends the string once the four code bytes are stored.
  char code[5] = {};
  store_le32(reinterpret_cast<std::uint8_t*>(code), fourcc);
  bool printable = true;
  for (int i = 0; i < 4; ++i) printable = printable && code[i] >= 0x20 && code[i] < 0x7F;
  if (printable) return std::string("a DDS of the FourCC \"") + code + "\"";
  // Some writers put a plain number where the letters go: 36 is stored as the bytes 24 00 00 00 in
  // hex, which are not printable, so it is shown as a number.
  return numbered("a DDS of the pixel format %u", fourcc);
}

// The extended header's format into shape, or a refusal.
void read_dxgi_format(std::uint32_t format, dds_shape& shape) {
  namespace f = dxgi_format;
  picture_header& header = shape.header;
  // The range tests rely on DXGI numbering a family's typeless, unorm and sRGB formats one after
  // another. sRGB data is taken byte for byte, with no conversion.
  if (format >= f::bc1_typeless && format <= f::bc1_unorm_srgb) {
    header.blocks = dxt_format::dxt1;
  } else if (format >= f::bc2_typeless && format <= f::bc2_unorm_srgb) {
    header.blocks = dxt_format::dxt3;
  } else if (format >= f::bc3_typeless && format <= f::bc3_unorm_srgb) {
    header.blocks = dxt_format::dxt5;
  } else if (format >= f::r8g8b8a8_typeless && format <= f::r8g8b8a8_unorm_srgb) {
    shape.pixel_bytes = 4;
    shape.channels = {0, 1, 2, 3};
  } else if (format == f::b8g8r8a8_unorm || format == f::b8g8r8a8_typeless ||
             format == f::b8g8r8a8_unorm_srgb) {
    shape.pixel_bytes = 4;
    // DXGI names channels in memory order, so in B8G8R8A8 red is byte 2 and blue is byte 0.
    shape.channels = {2, 1, 0, 3};
  } else if (format == f::b8g8r8x8_unorm || format == f::b8g8r8x8_typeless ||
             format == f::b8g8r8x8_unorm_srgb) {
    shape.pixel_bytes = 4;
    // The X byte holds no alpha; -1 makes read_dds write 0xFF instead of what is stored there.
    shape.channels = {2, 1, 0, -1};
  } else if (format >= f::bc4_typeless && format <= f::bc4_snorm) {
    header.refusal = "BC4 blocks";
  } else if (format >= f::bc5_typeless && format <= f::bc5_snorm) {
    header.refusal = "BC5 blocks";
  } else if (format >= f::bc6h_typeless && format <= f::bc6h_sf16) {
    header.refusal = "BC6H blocks";
  } else if (format >= f::bc7_typeless && format <= f::bc7_unorm_srgb) {
    header.refusal = "BC7 blocks";
  } else {
    header.refusal = numbered("a DDS of the DXGI format %u", format);
  }
}

// The legacy pixel format's masks into shape, or a refusal.
void read_pixel_masks(const std::uint8_t* file, std::uint32_t pixel_flags, dds_shape& shape) {
  picture_header& header = shape.header;
  if ((pixel_flags & ddpf_rgb) == 0) {
    header.refusal = (pixel_flags & ddpf_luminance) != 0 ? "a DDS of luminance"
                     : (pixel_flags & ddpf_yuv) != 0     ? "a DDS of YUV pixels"
                     : (pixel_flags & ddpf_alpha) != 0   ? "a DDS of alpha alone"
                                                         : "a DDS of an unknown pixel format";
    return;
  }
  const std::uint32_t bits = load_le32(file + dds_at_rgb_bit_count);
  if (bits != 24 && bits != 32) {
    header.refusal = numbered("a DDS of %u-bit pixels", bits);
    return;
  }
  const std::uint32_t red = load_le32(file + dds_at_red_mask);
  const std::uint32_t green = load_le32(file + dds_at_green_mask);
  const std::uint32_t blue = load_le32(file + dds_at_blue_mask);
  // The alpha mask counts only when its flag is set, since a file may leave a stale mask behind;
  // without the flag the pixels are opaque.
  const std::uint32_t alpha =
      (pixel_flags & ddpf_alphapixels) != 0 ? load_le32(file + dds_at_alpha_mask) : 0;
  shape.pixel_bytes = bits / 8;
  shape.channels.red = byte_of(red, shape.pixel_bytes);
  shape.channels.green = byte_of(green, shape.pixel_bytes);
  shape.channels.blue = byte_of(blue, shape.pixel_bytes);
  shape.channels.alpha = alpha == 0 ? -1 : byte_of(alpha, shape.pixel_bytes);
  const bool whole_bytes = shape.channels.red >= 0 && shape.channels.green >= 0 &&
                           shape.channels.blue >= 0 && (alpha == 0 || shape.channels.alpha >= 0);
  // Masks that overlap lose bits in the union: red and green both at 0x00FF0000 with blue at
  // 0x000000FF leave 16 bits set, not 24, and are refused.
  const bool apart = std::popcount(red | green | blue | alpha) == (alpha == 0 ? 24 : 32);
  if (!whole_bytes || !apart)
    header.refusal = numbered("a DDS of %u-bit pixels whose masks are not whole bytes", bits);
}

// Halves a side level times, never below 1: a side of 5 gives 5, 2, 1, 1. The test for 32 comes
// first because shifting a 32-bit value that far is undefined.
std::uint32_t level_side(std::uint32_t side, std::uint32_t level) {
  return level >= 32 || (side >> level) == 0 ? 1 : side >> level;
}

// Fills the shape in stages and returns at the first refusal, so fields set by later stages keep
// their defaults in a refused shape.
dds_shape read_shape(byte_span file) {
  dds_shape shape;
  picture_header& header = shape.header;
  if (file.size() < dds_header_size) {
    header.refusal = "a damaged DDS (its header is cut short)";
    return shape;
  }
  const std::uint8_t* bytes = file.data();
  const std::uint32_t flags = load_le32(bytes + dds_at_flags);
  const std::uint32_t caps2 = load_le32(bytes + dds_at_caps2);
  const std::uint32_t pixel_flags = load_le32(bytes + dds_at_pixel_flags);
  const std::uint32_t fourcc = load_le32(bytes + dds_at_fourcc);
  if ((caps2 & ddscaps2_cubemap) != 0) {
    header.refusal = "a cube map";
    return shape;
  }
  // A depth of 0 or 1 is still a flat picture, so the depth flag alone does not refuse the file.
  if ((caps2 & ddscaps2_volume) != 0 ||
      ((flags & ddsd_depth) != 0 && load_le32(bytes + dds_at_depth) > 1)) {
    header.refusal = "a volume texture";
    return shape;
  }
  // "DX10" is no block format but the sign that a second header follows, whose DXGI format then
  // decides.
  if ((pixel_flags & ddpf_fourcc) != 0 && fourcc_is(fourcc, "DX10")) {
    if (file.size() < dds_header_size + dx10_header_size) {
      header.refusal = "a damaged DDS (its header is cut short)";
      return shape;
    }
    // The size test above guarantees that this offset lies within the file, so the later
    // subtractions from file.size() cannot wrap.
    shape.data_offset = dds_header_size + dx10_header_size;
    const std::uint32_t dimension = load_le32(bytes + dx10_at_resource_dimension);
    if ((load_le32(bytes + dx10_at_misc_flag) & dx10_misc_texturecube) != 0)
      header.refusal = "a cube map";
    else if (dimension == dx10_dimension_texture3d)
      header.refusal = "a volume texture";
    else if (dimension == dx10_dimension_texture1d)
      header.refusal = "a one-dimensional texture";
    else if (load_le32(bytes + dx10_at_array_size) > 1)
      header.refusal = "a texture array";
    else
      read_dxgi_format(load_le32(bytes + dx10_at_format), shape);
  } else if ((pixel_flags & ddpf_fourcc) != 0) {
    if (fourcc_is(fourcc, "DXT1"))
      header.blocks = dxt_format::dxt1;
    else if (fourcc_is(fourcc, "DXT3"))
      header.blocks = dxt_format::dxt3;
    else if (fourcc_is(fourcc, "DXT5"))
      header.blocks = dxt_format::dxt5;
    else
      header.refusal = other_fourcc(fourcc);
  } else {
    read_pixel_masks(bytes, pixel_flags, shape);
  }
  if (!header.refusal.empty()) return shape;

  header.width = load_le32(bytes + dds_at_width);
  header.height = load_le32(bytes + dds_at_height);
  const std::uint32_t count = load_le32(bytes + dds_at_mipmap_count);
  // A count of 0 means that the writer recorded no mipmaps, which still leaves the one largest
  // level.
  header.levels = count == 0 ? 1 : count;
  switch (header.blocks) {
    case dxt_format::dxt1:
      // has_alpha is not set here, unlike for DXT3 and DXT5, whose blocks carry separate alpha
      // data.
      header.kind = "a DDS of DXT1 blocks";
      break;
    case dxt_format::dxt3:
      header.kind = "a DDS of DXT3 blocks";
      header.has_alpha = true;
      break;
    case dxt_format::dxt5:
      header.kind = "a DDS of DXT5 blocks";
      header.has_alpha = true;
      break;
    case dxt_format::none:
      header.kind = "an uncompressed DDS";
      header.has_alpha = shape.channels.alpha >= 0;
      break;
  }
  if (header.width == 0 || header.height == 0) {
    header.refusal = "a damaged DDS (a width or height of 0)";
    return shape;
  }
  // A chain ends at 1 x 1: one level more than the larger side has halvings.
  const std::uint32_t most_levels =
      static_cast<std::uint32_t>(std::bit_width(std::max(header.width, header.height)));
  // For 256 x 64 the larger side has a bit width of 9, so 9 levels, from 256 down to 1, are the
  // most. The limit also keeps the loop below to 32 rounds at most, whatever count the file
  // claims.
  if (header.levels > most_levels) {
    header.refusal = numbered("a damaged DDS (%u mipmap levels", header.levels) +
                     numbered(" for %u", header.width) + numbered(" x %u pixels)", header.height);
    return shape;
  }
  // No level holds fewer bytes than DXT1's half a byte a pixel: a claim of
  // more pixels than twice the file's bytes is refused before any size is
  // multiplied out (4 bytes a pixel of two 32-bit sides pass 2^64).
  if (std::uint64_t{header.width} * header.height > (file.size() - shape.data_offset) * 2) {
    header.refusal = "a damaged DDS (its pixels run past the end of the file)";
    return shape;
  }
  // Sums every level, not just the one decoded, so a file cut off in its mipmaps is refused too.
  // An uncompressed 4 x 4 picture of 4-byte pixels with 3 levels needs 64 + 16 + 4 = 84 bytes.
  std::uint64_t total = 0, largest = 0;
  for (std::uint32_t level = 0; level < header.levels; ++level) {
    const std::uint32_t width = level_side(header.width, level);
    const std::uint32_t height = level_side(header.height, level);
    const std::uint64_t size = header.blocks != dxt_format::none
                                   ? dxt_level_size(header.blocks, width, height)
                                   : std::uint64_t{width} * height * shape.pixel_bytes;
    if (level == 0) largest = size;
    total += size;
  }
  if (total > file.size() - shape.data_offset) {
    header.refusal =
        header.levels == 1
            ? std::string("a damaged DDS (its pixels run past the end of the file)")
            : numbered("a damaged DDS (its %u mipmap levels run past the end of the file)",
                       header.levels);
    return shape;
  }
  // What read_dds will allocate: 4 bytes a pixel, plus the copy of the largest level's blocks when
  // there are blocks.
  header.decoded_bytes = std::uint64_t{header.width} * header.height * 4 +
                         (header.blocks != dxt_format::none ? largest : 0);
  return shape;
}

}  // namespace

picture_header read_dds_header(byte_span file) { return read_shape(file).header; }

// The shape is read again because picture_header carries neither the data offset nor the channel
// layout. The same file must therefore be passed as when the header was read.
editor_picture read_dds(byte_span file, const picture_header& header) {
  editor_picture picture;
  const dds_shape shape = read_shape(file);
  picture.header = shape.header;
  if (!picture.header.refusal.empty()) return picture;
  picture.header = header;
  const std::uint8_t* level = file.data() + shape.data_offset;
  const std::uint32_t width = shape.header.width, height = shape.header.height;
  if (shape.header.blocks != dxt_format::none) {
    const auto size = static_cast<std::size_t>(dxt_level_size(shape.header.blocks, width, height));
    // The original blocks are kept beside the decoded pixels; the smaller levels are neither
    // copied nor decoded.
    picture.blocks.assign(level, level + size);
    picture.rgba = decode_dxt(shape.header.blocks, width, height, level);
    return picture;
  }
  const std::size_t count = std::size_t{width} * height;
  picture.rgba.resize(count * 4);
  const channel_bytes c = shape.channels;
  std::uint8_t* out = picture.rgba.data();
  // Pixels are taken as tightly packed, with no padding between rows, just as read_shape counted
  // them, so one run over width x height covers the level.
  for (std::size_t i = 0; i < count; ++i, level += shape.pixel_bytes, out += 4) {
    out[0] = level[c.red];
    out[1] = level[c.green];
    out[2] = level[c.blue];
    out[3] = c.alpha < 0 ? 0xFF : level[c.alpha];
  }
  return picture;
}
