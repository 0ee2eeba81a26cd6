#pragma once
// DXT1 and DXT5 textures as DDS files: a composed 128-byte header followed by
// the container's block data, copied unchanged.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "files/composed_file.h"
#include "texture/dds_layout.h"
#include "texture/texture_info.h"

// The header for a texture of this kind (DXT1 or DXT5), width and height:
// one mipmap level, a linear size of 0, the tag as the FourCC.
std::array<std::uint8_t, dds_header_size> compose_dds_header(const texture_info& texture);

// The container's block data as the DDS file carries them: from tag + 42,
// as many bytes as the big-endian length at offset 72 gives, or as the
// buffer holds when the data would run past its end. Points into data.
std::span<const std::uint8_t> dds_body(const std::uint8_t* data, std::uint32_t length,
                                       const texture_info& texture);

// The DDS file's parts: the header and the block data (dds_body), which
// share the ownership of data. Opens and prints nothing.
std::vector<file_part> compose_dds_file(const shared_block& data, std::uint32_t length,
                                        const texture_info& texture);
