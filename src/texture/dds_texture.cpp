#include "texture/dds_texture.h"

#include <algorithm>
#include <cstring>

#include "util/byte_order.h"

namespace {

// Header flags, as the DDS format names them.
constexpr std::uint32_t ddsd_caps = 0x00000001;
constexpr std::uint32_t ddsd_height = 0x00000002;
constexpr std::uint32_t ddsd_width = 0x00000004;
constexpr std::uint32_t ddsd_pixelformat = 0x00001000;
constexpr std::uint32_t ddsd_mipmapcount = 0x00020000;
constexpr std::uint32_t ddsd_linearsize = 0x00080000;
constexpr std::uint32_t ddpf_alphapixels = 0x00000001;
constexpr std::uint32_t ddpf_fourcc = 0x00000004;
constexpr std::uint32_t ddscaps_complex = 0x00000008;
constexpr std::uint32_t ddscaps_texture = 0x00001000;
constexpr std::uint32_t ddscaps_mipmap = 0x00400000;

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

// Byte offsets within the file (the magic first, then DDS_HEADER).
constexpr std::size_t at_size = 4;
constexpr std::size_t at_flags = 8;
constexpr std::size_t at_height = 12;
constexpr std::size_t at_width = 16;
constexpr std::size_t at_mipmap_count = 28;
constexpr std::size_t at_pixel_format = 76;  // DDS_PIXELFORMAT, 32 bytes
constexpr std::size_t at_caps = 108;
constexpr std::uint32_t dds_header_struct_size = 124;
constexpr std::uint32_t pixel_format_size = 32;
static_assert(4 + dds_header_struct_size == dds_header_size);
static_assert(at_pixel_format + pixel_format_size == at_caps);
static_assert(at_caps + 5 * 4 == dds_header_size);  // dwCaps..dwCaps4, dwReserved2

}  // namespace

std::array<std::uint8_t, dds_header_size> compose_dds_header(const texture_info& texture) {
  std::array<std::uint8_t, dds_header_size> header{};
  std::uint8_t* h = header.data();
  std::memcpy(h, "DDS ", 4);
  store_le32(h + at_size, dds_header_struct_size);
  store_le32(h + at_flags, header_flags);
  store_le32(h + at_height, texture.height);
  store_le32(h + at_width, texture.width);
  store_le32(h + at_mipmap_count, 1);
  store_le32(h + at_pixel_format, pixel_format_size);
  store_le32(h + at_pixel_format + 4, pixel_format_flags);
  std::memcpy(h + at_pixel_format + 8, texture.kind == texture_kind::dxt5 ? "DXT5" : "DXT1", 4);
  store_le32(h + at_caps, caps);
  return header;
}

std::span<const std::uint8_t> dds_body(const std::uint8_t* data, std::uint32_t length,
                                       const texture_info& texture) {
  std::uint32_t body_length = load_be32(data + phyr_body_length_offset);
  std::uint64_t body_start = std::uint64_t{texture.tag_offset} + phyr_dxt_data_after_tag;
  std::uint64_t held = body_start < length ? length - body_start : 0;
  std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(body_length, held));
  return {data + (held > 0 ? body_start : 0), count};
}

std::vector<file_part> compose_dds_file(const shared_block& data, std::uint32_t length,
                                        const texture_info& texture) {
  auto header =
      std::make_shared<std::array<std::uint8_t, dds_header_size>>(compose_dds_header(texture));
  std::vector<file_part> parts;
  parts.push_back(part_of(header, *header));
  parts.push_back(part_of(data, dds_body(data.get(), length, texture)));
  return parts;
}
