#pragma once
// The name a converted texture is written under.

#include <array>
#include <string>
#include <string_view>

#include "texture/texture_info.h"

// The stored name with every ".phyre" removed (searching on from where each
// removed one began, so one that only forms through a removal stays) and
// then its last extension stripped. "tex/rock.phyre" gives "tex/rock".
std::string texture_base_name(std::string_view stored_name);

// The one place a texture's output name is decided: texture_base_name, then
// ".dds" for DXT1 and DXT5, ".bmp" for ARGB8. "tex/rock.phyre" as ARGB8
// gives "tex/rock.bmp".
std::string texture_file_name(std::string_view stored_name, texture_kind kind);

// Every name a texture of the container could be written under, one for
// each extension texture_file_name gives: the DDS file's, then the bitmap's.
std::array<std::string, 2> texture_file_names(std::string_view stored_name);
