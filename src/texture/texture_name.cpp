/*
 * Turns a container's stored name into the name of its converted picture, with the extension
 * chosen by texture kind.
 */
#include "texture/texture_name.h"

#include "names/path_names.h"

std::string texture_base_name(std::string_view stored_name) {
  static constexpr std::string_view marker = ".phyre";
  std::string name(stored_name);
  std::size_t from = 0;
  while ((from = name.find(marker, from)) != std::string::npos) name.erase(from, marker.size());
  return strip_extension(name);
}

std::string texture_file_name(std::string_view stored_name, texture_kind kind) {
  switch (kind) {
    case texture_kind::dxt1:
    case texture_kind::dxt5:
      return texture_base_name(stored_name) + ".dds";
    case texture_kind::argb8:
      return texture_base_name(stored_name) + ".bmp";
  }
  return {};  // every kind is named above
}

std::array<std::string, 2> texture_file_names(std::string_view stored_name) {
  // DXT1 stands for DXT5 here, as both give ".dds"; a kind with another extension would need a
  // further entry and a larger array.
  return {texture_file_name(stored_name, texture_kind::dxt1),
          texture_file_name(stored_name, texture_kind::argb8)};
}
