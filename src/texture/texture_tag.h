#pragma once
// Finding the texture's format tag in a PHYR container.

#include <cstdint>
#include <optional>

#include "texture/texture_info.h"

// Whether the data begin with a PHYR container's "PHYR": only such data
// are searched for a texture.
bool begins_phyr_container(const std::uint8_t* data, std::uint64_t length);

struct texture_tag {
  texture_kind kind;
  std::uint32_t offset;
};

// The first format tag ("DXT5", "DXT1", or "ARGB" followed by "8", compared
// byte for byte) at an offset p with 143 <= p and p + 5 < length, or nothing.
// A tag closer to the start than 143 bytes would have its width and height
// before the buffer, so it is passed over and the search goes on.
std::optional<texture_tag> find_texture_tag(const std::uint8_t* data, std::uint32_t length);
