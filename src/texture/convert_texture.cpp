#include "texture/convert_texture.h"

#include <cstring>

#include "texture/argb8_texture.h"
#include "texture/dds_texture.h"
#include "texture/texture_name.h"
#include "texture/texture_tag.h"
#include "texture/unswizzle.h"
#include "util/byte_order.h"
#include "util/output_file.h"
#include "util/run_report.h"

std::optional<texture_plan> plan_texture(const std::uint8_t* data, std::uint32_t length,
                                         const std::string& stored_name) {
  if (length < 4 || std::memcmp(data, "PHYR", 4) != 0) return std::nullopt;
  std::optional<texture_tag> tag = find_texture_tag(data, length);
  if (!tag) return std::nullopt;

  texture_plan plan;
  plan.texture.kind = tag->kind;
  plan.texture.tag_offset = tag->offset;
  plan.texture.width = load_be32(data + tag->offset - phyr_width_before_tag);
  plan.texture.height = load_be32(data + tag->offset - phyr_height_before_tag);
  plan.path = texture_base_name(stored_name) +
              (plan.texture.kind == texture_kind::argb8 ? ".bmp" : ".dds");
  return plan;
}

std::vector<std::span<const std::uint8_t>> converted_texture::parts() const {
  if (!is_bitmap) return {dds_header, dds_block_data};
  return {bitmap.file.head, bitmap.file.rows, bitmap.file.caller_rows};
}

std::size_t converted_texture::owned_bytes() const {
  std::size_t bytes = bitmap.file.head.size() + bitmap.file.rows.size();
  if (bitmap.pixels.picture != nullptr) bytes += bitmap.pixels.picture->byte_size;
  return bytes;
}

converted_texture convert_planned_texture(const std::uint8_t* data, std::uint32_t length,
                                          const texture_plan& plan) {
  converted_texture converted;
  if (plan.texture.kind != texture_kind::argb8) {
    converted.dds_header = compose_dds_header(plan.texture);
    converted.dds_block_data = dds_body(data, length, plan.texture);
    return converted;
  }
  converted.is_bitmap = true;
  converted.bitmap = compose_argb8_texture(data, length, plan.texture, plan.path);
  return converted;
}

void convert_texture(const std::uint8_t* data, std::uint32_t length, const std::string& stored_name) {
  std::optional<texture_plan> plan = plan_texture(data, length, stored_name);
  if (!plan) return;
  // Removing ".phyre" can turn a safe stored name into an unsafe one
  // ("..phyre./x.phyre.y" gives "../x"), so the path about to be opened is
  // judged again.
  if (!output_path_allowed(plan->path, texture_path_refusal, stored_name)) return;
  converted_texture converted = convert_planned_texture(data, length, *plan);
  if (!converted.has_file()) return;
  print_unswizzle_diagnostics(converted.diagnostics());
  if (!converted.refusal().empty()) end_run("%s", converted.refusal().c_str());
  const std::vector<std::span<const std::uint8_t>> parts = converted.parts();
  // A caller of this function knows of no archive being read.
  if (put_output_file(plan->path, parts, file_identity{}, output_role::texture_file,
                      stored_name) != status_ok) {
    leave_run(status_failed);
  }
}
