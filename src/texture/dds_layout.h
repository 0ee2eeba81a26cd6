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
constexpr std::size_t dds_at_mipmap_count = 28;
constexpr std::size_t dds_at_pixel_format = 76;
constexpr std::size_t dds_at_caps = 108;  // dwCaps, then dwCaps2 to dwCaps4 and dwReserved2

// DDS_PIXELFORMAT's fields.
constexpr std::uint32_t dds_pixel_format_size = 32;
constexpr std::size_t dds_at_pixel_format_size = dds_at_pixel_format;
constexpr std::size_t dds_at_pixel_flags = dds_at_pixel_format + 4;
constexpr std::size_t dds_at_fourcc = dds_at_pixel_format + 8;

// DDS_HEADER_DXT10's fields.
constexpr std::size_t dx10_header_size = 20;
constexpr std::size_t dx10_at_format = dds_header_size;  // the DXGI format
constexpr std::size_t dx10_at_misc_flag = dds_header_size + 8;
constexpr std::size_t dx10_at_array_size = dds_header_size + 12;

// Header flags (dwFlags), as the format names them.
constexpr std::uint32_t ddsd_caps = 0x00000001;
constexpr std::uint32_t ddsd_height = 0x00000002;
constexpr std::uint32_t ddsd_width = 0x00000004;
constexpr std::uint32_t ddsd_pixelformat = 0x00001000;
constexpr std::uint32_t ddsd_mipmapcount = 0x00020000;
constexpr std::uint32_t ddsd_linearsize = 0x00080000;
// Pixel format flags.
constexpr std::uint32_t ddpf_alphapixels = 0x00000001;
constexpr std::uint32_t ddpf_fourcc = 0x00000004;
// Capabilities (dwCaps).
constexpr std::uint32_t ddscaps_complex = 0x00000008;
constexpr std::uint32_t ddscaps_texture = 0x00001000;
constexpr std::uint32_t ddscaps_mipmap = 0x00400000;
// DDS_HEADER_DXT10's miscFlag.
constexpr std::uint32_t dx10_misc_texturecube = 0x00000004;

static_assert(dds_header_struct_size == 124 && dds_header_size == 128);
static_assert(dds_pixel_format_size == 32);
static_assert(dds_at_pixel_format + dds_pixel_format_size == dds_at_caps);
static_assert(dds_at_caps + 5 * 4 == dds_header_size);
// dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2.
static_assert(dx10_header_size == 20 && dx10_at_array_size + 2 * 4 == dds_header_size + 20);
