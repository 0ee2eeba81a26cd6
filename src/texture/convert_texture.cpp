#include "texture/convert_texture.h"

#include <cstring>
#include <optional>

#include "texture/argb8_texture.h"
#include "texture/dds_texture.h"
#include "texture/texture_info.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"
#include "util/byte_order.h"
#include "util/path_safety.h"
#include "util/run_report.h"

void convert_texture(const std::uint8_t* data, std::uint32_t length, const std::string& stored_name) {
  if (length < 4 || std::memcmp(data, "PHYR", 4) != 0) return;
  std::string base_name = texture_base_name(stored_name);
  std::optional<texture_tag> tag = find_texture_tag(data, length);
  if (!tag) return;

  texture_info texture;
  texture.kind = tag->kind;
  texture.tag_offset = tag->offset;
  texture.width = load_be32(data + tag->offset - phyr_width_before_tag);
  texture.height = load_be32(data + tag->offset - phyr_height_before_tag);

  // Removing ".phyre" can turn a safe stored name into an unsafe one
  // ("..phyre./x.phyre.y" gives "../x"), so the path about to be opened is
  // judged again.
  bool is_bitmap = texture.kind == texture_kind::argb8;
  if (!path_stays_inside(base_name + (is_bitmap ? ".bmp" : ".dds"))) {
    warn("Skipping texture of %s: path leaves the current directory\n", stored_name.c_str());
    return;
  }
  if (is_bitmap) {
    write_argb8_texture(data, length, texture, base_name);
  } else {
    write_dds_texture(data, length, texture, base_name);
  }
}
