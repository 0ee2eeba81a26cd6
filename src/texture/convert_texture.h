#pragma once
// Turning an extracted PHYR container into a file image tools open.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "texture/argb8_texture.h"
#include "texture/dds_texture.h"
#include "texture/texture_info.h"

// The warning for a texture whose path would leave the current folder; its
// %s is the entry's stored name.
constexpr const char texture_path_refusal[] =
    "Skipping texture of %s: path leaves the current directory\n";

// The texture a container holds and the file it goes to, found before
// anything is converted.
struct texture_plan {
  texture_info texture;
  std::string path;  // texture_base_name(stored_name) + ".dds" (DXT1, DXT5) or + ".bmp" (ARGB8)
};

// For data that begin with "PHYR" and hold a format tag: the plan, else
// nothing. Reads only the data.
std::optional<texture_plan> plan_texture(const std::uint8_t* data, std::uint32_t length,
                                         const std::string& stored_name);

// A planned texture converted in memory, nothing opened or printed. The
// parts point into the container's data, which must outlive the result, and
// into memory the result owns.
struct converted_texture {
  bool is_bitmap = false;  // a bitmap (ARGB8), else a DDS file
  std::array<std::uint8_t, dds_header_size> dds_header{};
  std::span<const std::uint8_t> dds_block_data;
  argb8_bitmap bitmap;
  // False for a texture dropped without a word (ARGB8 pixels beyond the data).
  bool has_file() const { return !is_bitmap || bitmap.pixels.present; }
  // The unswizzle_diagnostic lines printed before the file.
  std::uint32_t diagnostics() const { return bitmap.pixels.diagnostics; }
  // Not empty: the line that ends the run instead of the file.
  const std::string& refusal() const { return bitmap.file.refusal; }
  // The file's bytes in order.
  std::vector<std::span<const std::uint8_t>> parts() const;
  std::size_t owned_bytes() const;  // memory held beyond the container's data
};

// Converts the planned texture: the DDS header and block data, or the
// bitmap of the ARGB8 pixels (unswizzled when the container says so).
converted_texture convert_planned_texture(const std::uint8_t* data, std::uint32_t length,
                                          const texture_plan& plan);

// For data that begin with "PHYR": finds the first format tag and writes the
// texture beside the entry, as texture_base_name(stored_name) + ".dds" (DXT1,
// DXT5) or + ".bmp" (ARGB8). Data without a tag write nothing. A texture path
// that would leave the current folder is not written: one warning names the
// entry and the run goes on. Failures to write end the run.
void convert_texture(const std::uint8_t* data, std::uint32_t length, const std::string& stored_name);
