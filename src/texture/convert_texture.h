#pragma once
// Turning an extracted PHYR container into a file image tools open.

#include <cstdint>
#include <string>

// For data that begin with "PHYR": finds the first format tag and writes the
// texture beside the entry, as texture_base_name(stored_name) + ".dds" (DXT1,
// DXT5) or + ".bmp" (ARGB8). Data without a tag write nothing. A texture path
// that would leave the current folder is not written: one warning names the
// entry and the run goes on. Failures to write end the run.
void convert_texture(const std::uint8_t* data, std::uint32_t length, const std::string& stored_name);
