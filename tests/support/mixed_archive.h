#pragma once
// The mixed archive of the command-line suite: many entries of every kind,
// so that a pool of workers is well ahead of the loop.

#include <string>
#include <vector>

#include "archive_builder.h"

// A PHYR container of an ARGB8 texture of noise pixels.
bytes argb8_container(std::uint32_t width, std::uint32_t height, bool swizzled, std::uint32_t seed);

// A PHYR container of a square DXT1 or DXT5 texture of noise blocks.
bytes dxt_container(const std::string& tag, std::uint32_t side, std::uint32_t seed);

// Textures of each kind, swizzled sides that print the unswizzle line
// between warnings, damaged and over-long streams, two entries of one name,
// a texture named like a later entry, and an entry cut at the inflation
// limit; the entries named sub/... need the folder sub.
std::vector<entry_layout> mixed_entries();
