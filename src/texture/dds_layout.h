#pragma once
// The DDS file's layout, for the composer and for reading an edited copy
// back: the "DDS " magic, the 124-byte DDS_HEADER with its 32-byte
// DDS_PIXELFORMAT inside, and, when the FourCC is "DX10", the 20-byte
// DDS_HEADER_DXT10 after them. Offsets count from the file's first byte;
// every field is a little-endian 32-bit word.

#include <cstddef>
#include <cstdint>

constexpr std::size_t dds_magic_size = 4;              // "DDS "
constexpr std::uint32_t dds_header_struct_size = 124;  // DDS_HEADER, as its dwSize says
constexpr std::size_t dds_header_size = dds_magic_size + dds_header_struct_size;

// DDS_HEADER's fields.
constexpr std::size_t dds_at_size = 4;
constexpr std::size_t dds_at_flags = 8;
constexpr std::size_t dds_at_height = 12;
constexpr std::size_t dds_at_width = 16;
constexpr std::size_t dds_at_pitch_or_linear_size = 20;
constexpr std::size_t dds_at_depth = 24;
constexpr std::size_t dds_at_mipmap_count = 28;
constexpr std::size_t dds_at_pixel_format = 76;
constexpr std::size_t dds_at_caps = 108;  // dwCaps, then dwCaps2 to dwCaps4 and dwReserved2
constexpr std::size_t dds_at_caps2 = dds_at_caps + 4;

// DDS_PIXELFORMAT's fields.
constexpr std::uint32_t dds_pixel_format_size = 32;
constexpr std::size_t dds_at_pixel_format_size = dds_at_pixel_format;
constexpr std::size_t dds_at_pixel_flags = dds_at_pixel_format + 4;
constexpr std::size_t dds_at_fourcc = dds_at_pixel_format + 8;
constexpr std::size_t dds_at_rgb_bit_count = dds_at_pixel_format + 12;
constexpr std::size_t dds_at_red_mask = dds_at_pixel_format + 16;
constexpr std::size_t dds_at_green_mask = dds_at_pixel_format + 20;
constexpr std::size_t dds_at_blue_mask = dds_at_pixel_format + 24;
constexpr std::size_t dds_at_alpha_mask = dds_at_pixel_format + 28;

// DDS_HEADER_DXT10's fields.
constexpr std::size_t dx10_header_size = 20;
constexpr std::size_t dx10_at_format = dds_header_size;  // the DXGI format
constexpr std::size_t dx10_at_resource_dimension = dds_header_size + 4;
constexpr std::size_t dx10_at_misc_flag = dds_header_size + 8;
constexpr std::size_t dx10_at_array_size = dds_header_size + 12;

// Header flags (dwFlags), as the format names them.
constexpr std::uint32_t ddsd_caps = 0x00000001;
constexpr std::uint32_t ddsd_height = 0x00000002;
constexpr std::uint32_t ddsd_width = 0x00000004;
constexpr std::uint32_t ddsd_pitch = 0x00000008;
constexpr std::uint32_t ddsd_pixelformat = 0x00001000;
constexpr std::uint32_t ddsd_mipmapcount = 0x00020000;
constexpr std::uint32_t ddsd_linearsize = 0x00080000;
constexpr std::uint32_t ddsd_depth = 0x00800000;
// Pixel format flags.
constexpr std::uint32_t ddpf_alphapixels = 0x00000001;
constexpr std::uint32_t ddpf_alpha = 0x00000002;  // alpha only
constexpr std::uint32_t ddpf_fourcc = 0x00000004;
constexpr std::uint32_t ddpf_rgb = 0x00000040;
constexpr std::uint32_t ddpf_yuv = 0x00000200;
constexpr std::uint32_t ddpf_luminance = 0x00020000;
// Capabilities (dwCaps).
constexpr std::uint32_t ddscaps_complex = 0x00000008;
constexpr std::uint32_t ddscaps_texture = 0x00001000;
constexpr std::uint32_t ddscaps_mipmap = 0x00400000;
// More capabilities (dwCaps2).
constexpr std::uint32_t ddscaps2_cubemap = 0x00000200;
constexpr std::uint32_t ddscaps2_volume = 0x00200000;
// DDS_HEADER_DXT10's resourceDimension.
constexpr std::uint32_t dx10_dimension_texture1d = 2;
constexpr std::uint32_t dx10_dimension_texture2d = 3;
constexpr std::uint32_t dx10_dimension_texture3d = 4;
// DDS_HEADER_DXT10's miscFlag.
constexpr std::uint32_t dx10_misc_texturecube = 0x00000004;

// The DXGI formats a reader tells apart, by their numbers in dxgiFormat.
namespace dxgi_format {
constexpr std::uint32_t r8g8b8a8_typeless = 27;
constexpr std::uint32_t r8g8b8a8_unorm = 28;
constexpr std::uint32_t r8g8b8a8_unorm_srgb = 29;
constexpr std::uint32_t bc1_typeless = 70;
constexpr std::uint32_t bc1_unorm = 71;
constexpr std::uint32_t bc1_unorm_srgb = 72;
constexpr std::uint32_t bc2_typeless = 73;
constexpr std::uint32_t bc2_unorm = 74;
constexpr std::uint32_t bc2_unorm_srgb = 75;
constexpr std::uint32_t bc3_typeless = 76;
constexpr std::uint32_t bc3_unorm = 77;
constexpr std::uint32_t bc3_unorm_srgb = 78;
constexpr std::uint32_t bc4_typeless = 79;
constexpr std::uint32_t bc4_snorm = 81;
constexpr std::uint32_t bc5_typeless = 82;
constexpr std::uint32_t bc5_snorm = 84;
constexpr std::uint32_t b8g8r8a8_unorm = 87;
constexpr std::uint32_t b8g8r8x8_unorm = 88;
constexpr std::uint32_t b8g8r8a8_typeless = 90;
constexpr std::uint32_t b8g8r8a8_unorm_srgb = 91;
constexpr std::uint32_t b8g8r8x8_typeless = 92;
constexpr std::uint32_t b8g8r8x8_unorm_srgb = 93;
constexpr std::uint32_t bc6h_typeless = 94;
constexpr std::uint32_t bc6h_sf16 = 96;
constexpr std::uint32_t bc7_typeless = 97;
constexpr std::uint32_t bc7_unorm_srgb = 99;
}  // namespace dxgi_format

static_assert(dds_header_struct_size == 124 && dds_header_size == 128);
static_assert(dds_pixel_format_size == 32);
static_assert(dds_at_pixel_format + dds_pixel_format_size == dds_at_caps);
static_assert(dds_at_alpha_mask + 4 == dds_at_caps &&
              dds_at_mipmap_count + 4 * 12 == dds_at_pixel_format);
static_assert(dds_at_caps + 5 * 4 == dds_header_size);
// dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2.
static_assert(dx10_header_size == 20 && dx10_at_array_size + 2 * 4 == dds_header_size + 20);
