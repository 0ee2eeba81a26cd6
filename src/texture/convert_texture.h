#pragma once
// Turning an extracted PHYR container into a file image tools open.

#include <cstdint>
#include <string>

#include "files/composed_file.h"
#include "texture/texture_file.h"

// For data that begin with "PHYR" (any other data give a result with an
// empty path): finds the first format tag, reads the width and height in
// front of it and composes the texture's file beside the entry, named by
// texture_file_name (DXT1, DXT5: compose_dds_file; ARGB8:
// compose_argb8_bitmap). Data without a tag give a
// result with an empty path. A path that would leave the current folder
// (path_stays_inside) is refused before anything is converted: removing
// ".phyre" can turn a safe stored name into an unsafe one
// ("..phyre./x.phyre.y" gives "../x"). A swizzled ARGB8 picture is made
// in what pictures gives (compose_argb8_bitmap). Opens and prints nothing.
texture_file convert_texture(const shared_block& data, std::uint32_t length,
                             const std::string& stored_name, const picture_source& pictures = {});
