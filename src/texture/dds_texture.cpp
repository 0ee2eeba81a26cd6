/*
 * Builds DDS files for DXT1 and DXT5 textures from data already in memory. compose_dds_file pairs
 * the header filled in by compose_dds_header with the block data that dds_body locates in the
 * container, and returns them as two consecutive parts. A container cut short gives fewer blocks,
 * down to none, while the header still states the full width and height.
 */
#include "texture/dds_texture.h"

#include <algorithm>
#include <cstring>

#include "names/byte_order.h"

namespace {

constexpr std::uint32_t header_flags =
    ddsd_caps | ddsd_height | ddsd_width | ddsd_pixelformat | ddsd_mipmapcount | ddsd_linearsize;
// DDPF_ALPHAPIXELS is set for DXT1 too, so a DXT1 header differs from a
// DXT5 one in the FourCC alone (DdsHeader.MatchesTheLayoutByteForByte in
// tests/texture/dds_texture_test.cpp holds both to this).
constexpr std::uint32_t pixel_format_flags = ddpf_alphapixels | ddpf_fourcc;
constexpr std::uint32_t caps = ddscaps_complex | ddscaps_texture | ddscaps_mipmap;
static_assert(header_flags == 0x000A1007);
static_assert(pixel_format_flags == 5);
static_assert(caps == 0x00401008);

}  // namespace

std::array<std::uint8_t, dds_header_size> compose_dds_header(const texture_info& texture) {
  // Fields not stored below, such as depth, the reserved words and the colour masks, keep this
  // zero.
  std::array<std::uint8_t, dds_header_size> header{};
  std::uint8_t* h = header.data();
  std::memcpy(h, "DDS ", 4);
  store_le32(h + dds_at_size, dds_header_struct_size);
  store_le32(h + dds_at_flags, header_flags);
  store_le32(h + dds_at_height, texture.height);
  store_le32(h + dds_at_width, texture.width);
  store_le32(h + dds_at_mipmap_count, 1);
  store_le32(h + dds_at_pixel_format_size, dds_pixel_format_size);
  store_le32(h + dds_at_pixel_flags, pixel_format_flags);
  std::memcpy(h + dds_at_fourcc, texture.kind == texture_kind::dxt5 ? "DXT5" : "DXT1", 4);
  store_le32(h + dds_at_caps, caps);
  return header;
}

std::span<const std::uint8_t> dds_body(const std::uint8_t* data, std::uint32_t length,
                                       const texture_info& texture) {
  std::uint32_t body_length = load_be32(data + phyr_body_length_offset);
  std::uint64_t body_start = std::uint64_t{texture.tag_offset} + phyr_dxt_data_after_tag;
  // The sum is 64-bit so that a tag near 4 GiB cannot wrap to a small offset. With the tag at 200
  // the blocks begin at 242; a length of 300 leaves 58 bytes, which caps a stated 64.
  std::uint64_t held = body_start < length ? length - body_start : 0;
  std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(body_length, held));
  return {data + (held > 0 ? body_start : 0), count};
}

std::vector<file_part> compose_dds_file(const shared_block& data, std::uint32_t length,
                                        const texture_info& texture) {
  // Shared, so that the header outlives this call together with the part that refers to it.
  auto header =
      std::make_shared<std::array<std::uint8_t, dds_header_size>>(compose_dds_header(texture));
  std::vector<file_part> parts;
  parts.push_back(part_of(header, *header));
  parts.push_back(part_of(data, dds_body(data.get(), length, texture)));
  return parts;
}
