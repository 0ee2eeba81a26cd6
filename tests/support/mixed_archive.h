#pragma once
// The mixed archive of the command-line suite: many entries of every kind,
// so that a pool of workers is well ahead of the loop.

#include <string>
#include <vector>

#include "archive_builder.h"
#include "phyr_builder.h"

// An ARGB8 texture of noise pixels (noise_bytes of seed), swizzled or not.
phyr_texture noise_argb8_texture(std::uint32_t width, std::uint32_t height, bool swizzled,
                                 std::uint32_t seed);

// A DXT1 or DXT5 texture of noise blocks (noise_bytes of seed), as many as
// cover width x height.
phyr_texture noise_dxt_texture(const std::string& tag, std::uint32_t width, std::uint32_t height,
                               std::uint32_t seed);

// The PHYR container of noise_argb8_texture.
bytes argb8_container(std::uint32_t width, std::uint32_t height, bool swizzled, std::uint32_t seed);

// The PHYR container of a square noise_dxt_texture.
bytes dxt_container(const std::string& tag, std::uint32_t side, std::uint32_t seed);

// Textures of each kind, swizzled sides that print the unswizzle line
// between warnings, damaged and over-long streams, two entries of one name,
// a texture named like a later entry, and an entry cut at the inflation
// limit; the entries named sub/... need the folder sub.
std::vector<entry_layout> mixed_entries();
