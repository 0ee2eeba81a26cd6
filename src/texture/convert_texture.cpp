#include "texture/convert_texture.h"

#include <cstring>
#include <optional>

#include "names/byte_order.h"
#include "names/path_safety.h"
#include "texture/argb8_texture.h"
#include "texture/dds_texture.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"

texture_file convert_texture(const shared_block& data, std::uint32_t length,
                             const std::string& stored_name, const picture_source& pictures) {
  texture_file out;
  if (!begins_phyr_container(data.get(), length)) return out;
  std::optional<texture_tag> tag = find_texture_tag(data.get(), length);
  if (!tag) return out;

  texture_info texture;
  texture.kind = tag->kind;
  texture.tag_offset = tag->offset;
  texture.width = load_be32(data.get() + tag->offset - phyr_width_before_tag);
  texture.height = load_be32(data.get() + tag->offset - phyr_height_before_tag);
  out.found = texture;
  out.swizzled =
      texture.kind == texture_kind::argb8 &&
      load_be32(data.get() + tag->offset - phyr_swizzle_mark_before_tag) == phyr_swizzled_mark;
  out.path = texture_file_name(stored_name, texture.kind);
  if (!path_stays_inside(out.path)) {
    out.refused = true;
    return out;
  }
  if (texture.kind == texture_kind::argb8) {
    argb8_bitmap bitmap = compose_argb8_bitmap(data, length, texture, out.path, pictures);
    out.parts = std::move(bitmap.parts);
    out.dropped = bitmap.dropped;
    out.diagnostics = bitmap.diagnostics;
    out.run_end_line = std::move(bitmap.run_end_line);
  } else {
    out.parts = compose_dds_file(data, length, texture);
  }
  return out;
}
