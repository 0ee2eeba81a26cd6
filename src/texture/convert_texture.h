#pragma once
// Turning an extracted PHYR container into a file image tools open.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/codec_registry.h"
#include "image/image.h"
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
  bool has_file = false;          // false: dropped without a word (pixels beyond the data)
  bool is_bitmap = false;         // a bitmap (ARGB8), else a DDS file
  std::uint32_t diagnostics = 0;  // unswizzle_diagnostic lines printed before the file
  std::string refusal;            // not empty: the line that ends the run instead of the file
  std::array<std::uint8_t, 128> dds_header{};
  std::span<const std::uint8_t> dds_block_data;
  std::unique_ptr<image> picture;  // the unswizzled pixels a bitmap's rows point into
  image_file_bytes bitmap;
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
