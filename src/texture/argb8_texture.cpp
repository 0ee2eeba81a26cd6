#include "texture/argb8_texture.h"

#include "image/codec_registry.h"
#include "image/image.h"
#include "texture/unswizzle.h"
#include "util/byte_order.h"

void write_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                         const texture_info& texture, const std::string& base_name) {
  std::uint32_t mark = load_be32(data + texture.tag_offset - phyr_swizzle_mark_before_tag);
  std::uint64_t start = std::uint64_t{texture.tag_offset} + phyr_argb8_data_after_tag;
  std::uint64_t row_bytes = std::uint64_t{texture.width} * 4;
  std::uint64_t pixel_bytes = row_bytes * texture.height;
  if (start + pixel_bytes > length) return;
  // With height 0 any width passes the test above, but a row longer than
  // 32 bits can hold is beyond the image record too; there are no pixels to
  // lose.
  if (row_bytes > UINT32_MAX) return;

  image picture;
  if (mark == phyr_swizzled_mark) {
    // The unswizzle and the flip that puts its rows back in one pass, from
    // the container straight into the picture. With one side 0 there are
    // no pixels to move.
    picture.allocate(texture.width, texture.height, nullptr);
    unswizzle_ps3_upright(data + start, picture.pixels, picture.width, picture.height);
  } else {
    picture.allocate(texture.width, texture.height, data + start);
  }
  write_image(picture, base_name + ".bmp");
}
