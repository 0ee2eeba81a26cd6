#include "picture/bitmap_picture.h"

#include <bit>
#include <cstdio>

#include "image/bitmap_format.h"
#include "image/bitmap_reader.h"

namespace {

// Where each channel lies in a pixel, as a byte index; alpha -1: none.
struct channel_bytes {
  int red = 2, green = 1, blue = 0, alpha = -1;
};

// The byte a mask of one whole byte selects, or -1.
int byte_of(std::uint32_t mask) {
  for (int i = 0; i < 4; ++i)
    if (mask == 0xFFu << (8 * i)) return i;
  return -1;
}

std::uint32_t magnitude(std::int32_t value) {
  return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                   : static_cast<std::uint32_t>(value);
}

std::string depth_words(std::uint16_t bit_count) {
  char words[40];
  std::snprintf(words, sizeof words, "%s %u-bit bitmap", bit_count == 8 ? "an" : "a",
                static_cast<unsigned>(bit_count));
  return words;
}

// The layout's pixels, or a refusal in header.refusal.
channel_bytes channels_of(const bitmap_layout& layout, picture_header& header) {
  channel_bytes channels;
  const std::uint16_t bits = layout.fields.bit_count;
  if (bits != 24 && bits != 32) {
    header.refusal = depth_words(bits);
    return channels;
  }
  const bool bitfields = layout.compression == bitmap_compression_bitfields ||
                         layout.compression == bitmap_compression_alpha_bitfields;
  if (layout.compression != bitmap_compression_rgb && !(bits == 32 && bitfields)) {
    header.refusal = "a compressed bitmap";
    return channels;
  }
  header.kind = depth_words(bits);
  if (bits == 24) return channels;
  if (!bitfields) {
    // The unpacker's own bitmaps: blue, green, red, alpha.
    channels.alpha = 3;
    return channels;
  }
  channels.red = byte_of(layout.red_mask);
  channels.green = byte_of(layout.green_mask);
  channels.blue = byte_of(layout.blue_mask);
  channels.alpha = layout.alpha_mask == 0 ? -1 : byte_of(layout.alpha_mask);
  const bool whole_bytes = channels.red >= 0 && channels.green >= 0 && channels.blue >= 0 &&
                           (layout.alpha_mask == 0 || channels.alpha >= 0);
  const std::uint32_t masks = layout.red_mask | layout.green_mask | layout.blue_mask;
  const bool apart = std::popcount(masks | layout.alpha_mask) == (layout.alpha_mask == 0 ? 24 : 32);
  if (!whole_bytes || !apart)
    header.refusal = "a 32-bit bitmap whose bit masks are not whole bytes";
  return channels;
}

}  // namespace

picture_header read_bitmap_picture_header(byte_span file) {
  picture_header header;
  const bitmap_layout layout = read_bitmap_layout(file);
  if (file.size() < layout.header_end) {
    header.refusal = "a damaged bitmap (its header is cut short)";
    return header;
  }
  // The 12-byte header of OS/2's bitmaps holds 16-bit sides where the
  // others hold 32-bit ones.
  if (layout.info_size < bitmap_info_header_size) {
    header.refusal = "an OS/2 bitmap";
    return header;
  }
  const channel_bytes channels = channels_of(layout, header);
  if (!header.refusal.empty()) return header;
  header.width = magnitude(layout.fields.width);
  header.height = magnitude(layout.fields.height);
  header.has_alpha = channels.alpha >= 0;
  // Rows of up to 2^34 bytes, 2^32 of them: the rows are checked against
  // the file by division, before their product is formed.
  const std::uint64_t row_bytes = padded_row_length(header.width, layout.fields.bit_count / 8u);
  if (header.width == 0 || header.height == 0) {
    header.refusal = "a damaged bitmap (a width or height of 0)";
  } else if (layout.fields.pixel_offset > file.size() ||
             row_bytes > (file.size() - layout.fields.pixel_offset) / header.height) {
    header.refusal = "a damaged bitmap (its pixels run past the end of the file)";
  }
  if (!header.refusal.empty()) return header;
  const std::uint64_t block = row_bytes * header.height;
  // The reader's block of rows, and the pixels made from it.
  header.decoded_bytes = block + std::uint64_t{header.width} * header.height * 4;
  return header;
}

editor_picture read_bitmap_picture(byte_span file, const picture_header& header) {
  editor_picture picture;
  picture.header = header;
  const bitmap_layout layout = read_bitmap_layout(file);
  const channel_bytes channels = channels_of(layout, picture.header);
  if (!picture.header.refusal.empty()) return picture;
  const bitmap_picture rows = read_bitmap_bytes(file, reject_8_bit | reject_16_bit, "picture");
  if (!rows.refusal.empty() || rows.width != header.width || rows.height != header.height) {
    picture.header.refusal = "a bitmap too large to read";
    return picture;
  }
  const std::uint32_t pixel_size = rows.bytes_per_pixel;
  picture.rgba.resize(std::size_t{header.width} * header.height * 4);
  std::uint8_t* out = picture.rgba.data();
  // The reader's rows run bottom-up; the picture's top-down.
  for (std::uint32_t y = 0; y < header.height; ++y) {
    const std::uint8_t* in = rows.pixels.get() + std::size_t{header.height - 1 - y} * rows.stride;
    for (std::uint32_t x = 0; x < header.width; ++x, in += pixel_size, out += 4) {
      out[0] = in[channels.red];
      out[1] = in[channels.green];
      out[2] = in[channels.blue];
      out[3] = channels.alpha < 0 ? 0xFF : in[channels.alpha];
    }
  }
  return picture;
}
