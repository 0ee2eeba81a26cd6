/*
 * Decides whether an edited DDS or BMP copy can replace the texture in its container, and gives
 * the replacement bytes with their offset; the container itself is not modified here.
 * write_texture_back converts the container afresh, compares the copy with that result, and on a
 * difference passes it to the DDS or the ARGB8 checks, which accept only a picture of the same
 * format and size. find_container_texture describes the texture for callers that work on pixels
 * directly. argb8_copy_pixels and argb8_pixels_back carry pixels out of and into the container's
 * order, both by the map from placement_of.
 */
#include "texture/texture_write_back.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "image/bitmap_format.h"
#include "image/bitmap_reader.h"
#include "names/byte_order.h"
#include "run_end/run_report.h"
#include "texture/convert_texture.h"
#include "texture/dds_layout.h"
#include "texture/dds_texture.h"
#include "texture/texture_tag.h"
#include "texture/unswizzle.h"

namespace {

// Bitmap fields beyond the 40-byte header's common ones.
constexpr std::size_t bmp_at_masks = bitmap_headers_size;  // red, green, blue, alpha
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint32_t bi_alphabitfields = 6;

// what names the thing found in the copy, holds its counterpart in the container. The texture is
// cleared because argb8_pixels_back may refuse after filling part of it.
texture_write_back refuse(texture_write_back out, std::string what, std::string holds) {
  out.verdict = write_back_verdict::refused;
  out.what = std::move(what);
  out.holds = std::move(holds);
  out.texture.clear();
  return out;
}

std::string sides(std::uint32_t width, std::uint32_t height) {
  return format_line("%u x %u", width, height);
}

// Compares the copy with the parts laid end to end, without joining them. The final size test
// turns down a copy that matches so far but has bytes left over.
bool same_bytes(byte_span copy, const std::vector<file_part>& parts) {
  std::uint64_t at = 0;
  for (const file_part& part : parts) {
    if (part.range.fd >= 0) return false;  // a conversion is composed in memory
    // at never passes copy.size(), so the subtraction cannot wrap.
    if (part.bytes.size() > copy.size() - at) return false;
    if (!part.bytes.empty() &&
        std::memcmp(copy.data() + at, part.bytes.data(), part.bytes.size()) != 0) {
      return false;
    }
    at += part.bytes.size();
  }
  return at == copy.size();
}

// The block format a DDS names: its FourCC, or for "DX10" the DXGI format's
// BC1 / BC3 (typeless, unorm, sRGB: the same blocks), as "DXT1" / "DXT5";
// otherwise words for a line.
struct dds_format {
  // Empty for whatever is neither DXT1 nor DXT5; words then says what it is.
  std::optional<texture_kind> kind;
  std::string words;  // "DXT3 blocks", "DXGI format 98", "uncompressed pixels"
  // Bytes before the block data: 128, or 148 with the extended header.
  std::size_t header = dds_header_size;
};

// Reads fields of the 128-byte header unchecked, so the caller must have tested the copy's size
// first, as dds_back does.
dds_format format_of(byte_span copy) {
  dds_format format;
  if ((load_le32(copy.data() + dds_at_pixel_flags) & ddpf_fourcc) == 0) {
    format.words = "uncompressed pixels";
    return format;
  }
  const std::uint8_t* fourcc = copy.data() + dds_at_fourcc;
  if (std::memcmp(fourcc, "DXT1", 4) == 0) format.kind = texture_kind::dxt1;
  if (std::memcmp(fourcc, "DXT5", 4) == 0) format.kind = texture_kind::dxt5;
  if (std::memcmp(fourcc, "DX10", 4) == 0) {
    format.header = dds_header_size + dx10_header_size;
    // With kind left empty here, dds_back refuses the copy before it reads any extended field.
    if (copy.size() < format.header) {
      format.words = "an extended header cut short";
      return format;
    }
    const std::uint32_t dxgi = load_le32(copy.data() + dx10_at_format);
    if (dxgi >= 70 && dxgi <= 72) format.kind = texture_kind::dxt1;
    if (dxgi >= 76 && dxgi <= 78) format.kind = texture_kind::dxt5;
    format.words = format_line("DXGI format %u", dxgi);
    return format;
  }
  bool printable = true;
  // The four bytes go into a message, so control or non-ASCII ones are shown as a hexadecimal
  // number instead.
  for (int i = 0; i < 4; ++i) printable = printable && fourcc[i] >= 0x20 && fourcc[i] < 0x7F;
  format.words = printable ? format_line("%.4s blocks", reinterpret_cast<const char*>(fourcc))
                           : format_line("FourCC 0x%08X", load_le32(fourcc));
  return format;
}

// For the two block kinds only: argb8 would come out as DXT1, so write_texture_back names that
// kind itself.
const char* blocks_of(texture_kind kind) {
  return kind == texture_kind::dxt5 ? "DXT5 blocks" : "DXT1 blocks";
}

// How many mipmap levels, from the full picture down, are exactly length
// bytes of blocks; 0 when no count is.
std::uint32_t levels_in(std::uint64_t length, std::uint32_t width, std::uint32_t height,
                        std::uint32_t block_bytes) {
  // For 8 x 8 DXT1 at 8 bytes a block, the levels add 32, 8, 8 and 8 bytes. A length of 40
  // therefore gives 2 and 56 gives 4, while 44 gives 0, because the sum steps from 40 to 48.
  std::uint64_t sum = 0;
  // Stops at 32 because shifting a 32-bit side by 32 or more is undefined.
  for (std::uint32_t level = 0; level < 32; ++level) {
    // A side that has shrunk to nothing counts as 1, so a 16 x 4 picture goes on through 2 x 1 to
    // 1 x 1.
    const std::uint64_t w = width >> level > 0 ? width >> level : 1;
    const std::uint64_t h = height >> level > 0 ? height >> level : 1;
    // Partly covered blocks are stored whole, so each side is rounded up to a multiple of four
    // pixels.
    sum += ((w + 3) / 4) * ((h + 3) / 4) * block_bytes;
    if (sum == length) return level + 1;
    if (sum > length || (w == 1 && h == 1)) return 0;
  }
  return 0;
}

texture_write_back dds_back(texture_write_back out, const std::uint8_t* data, std::uint32_t length,
                            const texture_info& texture, byte_span copy) {
  // Without the magic the file is no DDS at all, which gets its own verdict; from here on each
  // mismatch is a refusal with a reason.
  if (copy.size() < 4 || std::memcmp(copy.data(), "DDS ", 4) != 0) {
    out.verdict = write_back_verdict::not_a_copy;
    return out;
  }
  if (copy.size() < dds_header_size) return refuse(out, "a DDS header cut short", out.kind);
  const dds_format format = format_of(copy);
  // An empty kind equals no texture kind, so unrecognised formats are refused here too, described
  // by their words.
  if (format.kind != texture.kind) {
    return refuse(out, format.kind ? blocks_of(*format.kind) : format.words, out.kind);
  }
  const std::uint32_t width = load_le32(copy.data() + dds_at_width);
  const std::uint32_t height = load_le32(copy.data() + dds_at_height);
  if (width != texture.width || height != texture.height) {
    return refuse(out, sides(width, height) + " pixels", sides(texture.width, texture.height));
  }
  // Only the extended header has these fields, and format_of has already made sure that it is
  // complete.
  if (format.header > dds_header_size) {
    const std::uint32_t array_size = load_le32(copy.data() + dx10_at_array_size);
    if ((load_le32(copy.data() + dx10_at_misc_flag) & dx10_misc_texturecube) != 0) {
      return refuse(out, "a cube map", "one picture");
    }
    if (array_size > 1)
      return refuse(out, format_line("an array of %u pictures", array_size), "one");
  }
  const std::span<const std::uint8_t> body = dds_body(data, length, texture);
  const std::uint64_t held = copy.size() - format.header;
  // The lengths must agree exactly, so that the new blocks cover just the bytes the container
  // holds for the old ones.
  if (held != body.size()) {
    const std::uint32_t block_bytes = texture.kind == texture_kind::dxt5 ? 16 : 8;
    const std::uint32_t mipmaps = load_le32(copy.data() + dds_at_mipmap_count);
    const std::uint32_t container_levels = levels_in(body.size(), width, height, block_bytes);
    // Levels are named only when both lengths are whole level counts and the copy's header agrees
    // with its own. For 8 x 8 DXT1, a 32-byte body against a copy with 56 bytes and a count of 4
    // reports 4 levels against 1. The count alone refuses nothing, since compose_dds_header writes
    // 1 whatever the body's length.
    if (mipmaps > 1 && container_levels > 0 && mipmaps != container_levels &&
        levels_in(held, width, height, block_bytes) == mipmaps) {
      return refuse(out, format_line("%u mipmap levels", mipmaps),
                    format_line("%u", container_levels));
    }
    return refuse(out,
                  format_line("%llu bytes of block data", static_cast<unsigned long long>(held)),
                  format_line("%zu", body.size()));
  }
  out.verdict = write_back_verdict::written_back;
  // Block data cut off by the container's end begin where it ends.
  out.offset = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{texture.tag_offset} + phyr_dxt_data_after_tag, length));
  // Only the blocks go back; the copy's header, of either length, is left out.
  out.texture.assign(copy.begin() + static_cast<std::ptrdiff_t>(format.header), copy.end());
  return out;
}

texture_write_back argb8_back(texture_write_back out, const std::uint8_t* data,
                              const texture_info& texture, byte_span copy) {
  if (copy.size() < 2 || std::memcmp(copy.data(), "BM", 2) != 0) {
    out.verdict = write_back_verdict::not_a_copy;
    return out;
  }
  // Zero-filled, so a copy that ends inside its headers reads as zeros from there on: "BM" alone
  // is refused as 0 bits a pixel.
  bitmap_headers headers{};
  std::memcpy(headers.data(), copy.data(), std::min(copy.size(), headers.size()));
  const bitmap_header_fields fields = parse_bitmap_headers(headers);
  if (fields.bit_count != 32) {
    return refuse(out, format_line("%u bits a pixel", static_cast<unsigned>(fields.bit_count)),
                  "32 (ARGB8)");
  }
  const std::uint32_t compression = load_le32(headers.data() + bitmap_field::compression);
  if (compression == bi_bitfields || compression == bi_alphabitfields) {
    // The masks follow the 40-byte header, or lie inside a larger one at
    // the same place; the alpha mask is there in every header past 52 bytes.
    const std::uint32_t info_size = load_le32(headers.data() + bitmap_field::info_size);
    const bool has_alpha = compression == bi_alphabitfields || info_size >= 56;
    // If the copy ends before its masks they stay 0 and the red test below refuses it. Without an
    // alpha mask the last word stays 0, which is accepted.
    std::uint8_t masks[16] = {};
    const std::size_t mask_bytes = has_alpha ? 16 : 12;
    if (copy.size() >= bmp_at_masks + mask_bytes)
      std::memcpy(masks, copy.data() + bmp_at_masks, mask_bytes);
    const std::uint32_t alpha = load_le32(masks + 12);
    // Read as a little-endian word, a pixel with these masks is stored as blue, green, red, alpha,
    // the order in which the container's bytes are copied.
    if (load_le32(masks) != 0x00FF0000 || load_le32(masks + 4) != 0x0000FF00 ||
        load_le32(masks + 8) != 0x000000FF || (alpha != 0xFF000000 && alpha != 0)) {
      return refuse(
          out,
          format_line("bit masks red %08X, green %08X, blue %08X, alpha %08X", load_le32(masks),
                      load_le32(masks + 4), load_le32(masks + 8), alpha),
          "each pixel's bytes as blue, green, red, alpha");
    }
  } else if (compression != bi_rgb) {
    return refuse(out, format_line("pixels compressed (method %u)", compression),
                  "them as they stand");
  }
  // A negative side counts by its magnitude, so a height of -64 matches 64. Subtracting as
  // unsigned also handles the lowest 32-bit value, whose plain negation would overflow.
  const std::uint32_t width = fields.width < 0 ? 0u - static_cast<std::uint32_t>(fields.width)
                                               : static_cast<std::uint32_t>(fields.width);
  const std::uint32_t height = fields.height < 0 ? 0u - static_cast<std::uint32_t>(fields.height)
                                                 : static_cast<std::uint32_t>(fields.height);
  if (width != texture.width || height != texture.height) {
    return refuse(out, sides(width, height) + " pixels", sides(texture.width, texture.height));
  }
  // Within its container the texture is below 4 GiB.
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
  // A pixel offset past the end counts as no rows instead of wrapping. Rows of 4-byte pixels need
  // no padding, so width times height times 4 is the exact size to expect.
  const std::uint64_t rows_held =
      fields.pixel_offset < copy.size() ? copy.size() - fields.pixel_offset : 0;
  if (rows_held < pixel_bytes) {
    return refuse(
        out, format_line("%llu bytes of pixel rows", static_cast<unsigned long long>(rows_held)),
        format_line("%llu", static_cast<unsigned long long>(pixel_bytes)));
  }
  const bitmap_picture picture = read_bitmap_bytes(copy, 0, out.copy_path);
  // The size has to match before pixel_bytes bytes are taken from the picture below.
  if (!picture.refusal.empty() || picture.byte_size != pixel_bytes) {
    return refuse(out, "a picture the bitmap reader refuses", sides(texture.width, texture.height));
  }

  container_texture held;
  held.info = texture;
  held.offset = texture.tag_offset + phyr_argb8_data_after_tag;
  // write_texture_back comes here only after a conversion that was not dropped, so these bytes lie
  // inside the container.
  held.bytes = {data + held.offset, static_cast<std::size_t>(pixel_bytes)};
  held.swizzled =
      load_be32(data + texture.tag_offset - phyr_swizzle_mark_before_tag) == phyr_swizzled_mark;
  texture_write_back back =
      argb8_pixels_back(held, {picture.pixels.get(), static_cast<std::size_t>(pixel_bytes)});
  // argb8_pixels_back takes the path from held, where it was not set, so it is filled in here.
  back.copy_path = out.copy_path;
  back.kind = out.kind;
  return back;
}

// Where each picture pixel (in the .bmp's order) comes from in the
// container: 1 up, 0 where the PS3 order places none. The swizzle's own walk
// run on pixel numbers tells it, so that the inverse is exactly that walk
// read backwards, for every size it handles.
std::vector<std::uint8_t> placement_of(std::uint32_t width, std::uint32_t height) {
  // A pixel is four bytes, so a 32-bit number travels through the walk as one pixel. If the walk
  // moves container pixel 5 to picture pixel 9, entry 9 of the result reads 6.
  const std::size_t count = std::size_t{width} * height;
  std::vector<std::uint8_t> numbers(count * 4);
  for (std::size_t i = 0; i < count; ++i)
    store_le32(numbers.data() + i * 4, static_cast<std::uint32_t>(i + 1));
  std::vector<std::uint8_t> placed(count * 4, 0);
  unswizzle_ps3(numbers.data(), placed.data(), width, height);
  return placed;
}

}  // namespace

texture_write_back write_texture_back(const shared_block& data, std::uint32_t length,
                                      const std::string& stored_name, byte_span copy) {
  texture_write_back out;
  const texture_file converted = convert_texture(data, length, stored_name);
  // With no converted file there is nothing to compare the copy with, so the result goes back with
  // its initial verdict.
  if (converted.path.empty() || converted.refused || converted.dropped ||
      !converted.run_end_line.empty()) {
    return out;
  }
  out.copy_path = converted.path;
  // An untouched copy ends here, before any of its headers are parsed.
  if (same_bytes(copy, converted.parts)) {
    out.verdict = write_back_verdict::same;
    return out;
  }
  // Dereferenced below without a test: a conversion with a path has found a tag. The tag lies at
  // 143 or later, so the subtractions for width and height stay within the buffer.
  const std::optional<texture_tag> tag = find_texture_tag(data.get(), length);
  texture_info texture;
  texture.kind = tag->kind;
  texture.tag_offset = tag->offset;
  texture.width = load_be32(data.get() + tag->offset - phyr_width_before_tag);
  texture.height = load_be32(data.get() + tag->offset - phyr_height_before_tag);
  if (texture.kind == texture_kind::argb8) {
    out.kind = "ARGB8 pixels";
    return argb8_back(std::move(out), data.get(), texture, copy);
  }
  out.kind = blocks_of(texture.kind);
  return dds_back(std::move(out), data.get(), length, texture, copy);
}

std::optional<container_texture> find_container_texture(const shared_block& data,
                                                        std::uint32_t length,
                                                        const std::string& stored_name) {
  const texture_file converted = convert_texture(data, length, stored_name);
  if (converted.path.empty() || converted.refused || converted.dropped ||
      !converted.run_end_line.empty()) {
    return std::nullopt;
  }
  const std::optional<texture_tag> tag = find_texture_tag(data.get(), length);
  container_texture texture;
  texture.copy_path = converted.path;
  texture.info.kind = tag->kind;
  texture.info.tag_offset = tag->offset;
  texture.info.width = load_be32(data.get() + tag->offset - phyr_width_before_tag);
  texture.info.height = load_be32(data.get() + tag->offset - phyr_height_before_tag);
  if (texture.info.kind != texture_kind::argb8) {
    // Points into data, so the block must outlive the returned texture.
    texture.bytes = dds_body(data.get(), length, texture.info);
    texture.offset = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{tag->offset} + phyr_dxt_data_after_tag, length));
    return texture;
  }
  // The conversion wrote the pixels, so they lie within the container.
  texture.offset = tag->offset + phyr_argb8_data_after_tag;
  texture.bytes = {data.get() + texture.offset,
                   std::size_t{texture.info.width} * texture.info.height * 4};
  texture.swizzled =
      load_be32(data.get() + tag->offset - phyr_swizzle_mark_before_tag) == phyr_swizzled_mark;
  return texture;
}

// Gives the pixels in the .bmp's order. For a swizzled texture, a map entry of 6 copies container
// pixel 5, from byte 20; entries of 0 leave the pixel all zero, which argb8_pixels_back relies on
// to spot edits there.
std::vector<std::uint8_t> argb8_copy_pixels(const container_texture& texture) {
  if (!texture.swizzled) return {texture.bytes.begin(), texture.bytes.end()};
  const std::size_t count = texture.bytes.size() / 4;
  const std::vector<std::uint8_t> placed = placement_of(texture.info.width, texture.info.height);
  std::vector<std::uint8_t> pixels(texture.bytes.size(), 0);
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint32_t from = load_le32(placed.data() + p * 4);
    if (from != 0) std::memcpy(pixels.data() + p * 4, texture.bytes.data() + (from - 1) * 4, 4);
  }
  return pixels;
}

bool argb8_every_pixel_placed(const container_texture& texture) {
  if (!texture.swizzled) return true;
  const std::uint32_t width = texture.info.width;
  const std::uint32_t height = texture.info.height;
  // 256 x 64 passes the test below at once, while 64 x 96 leaves a remainder of 32 and goes to the
  // full walk, which takes two buffers the size of the picture. Testing shorter > 0 first avoids a
  // division by zero.
  const std::uint32_t shorter = std::min(width, height);
  const std::uint32_t longer = std::max(width, height);
  // Square tiles of a power of two side fill the picture.
  if (shorter > 0 && (shorter & (shorter - 1)) == 0 && longer % shorter == 0) return true;
  const std::vector<std::uint8_t> placed = placement_of(width, height);
  for (std::size_t p = 0; p < placed.size(); p += 4) {
    if (load_le32(placed.data() + p) == 0) return false;
  }
  return true;
}

// Expects pixels in the .bmp's order and as many bytes as texture.bytes, which the swizzled loop
// reads without checking.
texture_write_back argb8_pixels_back(const container_texture& texture,
                                     std::span<const std::uint8_t> pixels) {
  texture_write_back out;
  out.copy_path = texture.copy_path;
  out.kind = "ARGB8 pixels";
  out.offset = texture.offset;
  out.verdict = write_back_verdict::written_back;
  if (!texture.swizzled) {
    out.texture.assign(pixels.begin(), pixels.end());
    return out;
  }
  const std::uint32_t width = texture.info.width;
  const std::uint32_t height = texture.info.height;
  const std::size_t count = texture.bytes.size() / 4;
  const std::vector<std::uint8_t> placed = placement_of(width, height);
  // Starts from the container's own bytes, so that pixels the map never names keep their values.
  out.texture.assign(texture.bytes.begin(), texture.bytes.end());
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint32_t from = load_le32(placed.data() + p * 4);
    // A picture pixel without a source is all zero in the copy, so any other value, alpha
    // included, is an edit with nowhere to go. Pixel 10 of an 8 x 4 picture is reported at column
    // 2, row 2, because rows are stored bottom first.
    const std::uint8_t* pixel = pixels.data() + p * 4;
    if (from != 0) {
      std::memcpy(out.texture.data() + std::size_t{from - 1} * 4, pixel, 4);
    } else if (load_le32(pixel) != 0) {
      // Rows counted from the top, as an image editor shows them.
      return refuse(
          out,
          format_line("a changed pixel at column %zu, row %zu", p % width, height - 1 - p / width),
          "no pixel there (its PS3 order reaches none)");
    }
  }
  return out;
}
