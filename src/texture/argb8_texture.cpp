#include "texture/argb8_texture.h"

#include <cstdio>

#include "image/codec_registry.h"
#include "image/image.h"
#include "texture/unswizzle.h"
#include "util/byte_order.h"

argb8_bitmap compose_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                                   const texture_info& texture, const std::string& path) {
  argb8_bitmap bitmap;
  std::uint32_t mark = load_be32(data + texture.tag_offset - phyr_swizzle_mark_before_tag);
  std::uint64_t start = std::uint64_t{texture.tag_offset} + phyr_argb8_data_after_tag;
  std::uint64_t row_bytes = std::uint64_t{texture.width} * 4;
  std::uint64_t pixel_bytes = row_bytes * texture.height;
  if (start + pixel_bytes > length) return bitmap;
  // With height 0 any width passes the test above, but a row longer than
  // 32 bits can hold is beyond the image record too; there are no pixels to
  // lose.
  if (row_bytes > UINT32_MAX) return bitmap;
  // Within the buffer and with rows below 4 GiB, the block fits in 32 bits.
  const auto byte_size = static_cast<std::uint32_t>(pixel_bytes);

  bitmap.has_file = true;
  const std::uint8_t* pixels = data + start;
  if (mark == phyr_swizzled_mark) {
    // The unswizzle and the flip that puts its rows back in one pass, from
    // the container straight into the picture. With one side 0 there are
    // no pixels to move.
    bitmap.picture = std::make_unique<image>();
    bitmap.picture->allocate(texture.width, texture.height, nullptr);
    bitmap.diagnostics = unswizzle_ps3_upright(data + start, bitmap.picture->pixels,
                                               texture.width, texture.height);
    pixels = bitmap.picture->pixels;
  }
  // Linear rows are written straight from the container: the bitmap's rows
  // are the container's bytes as they stand.
  bitmap.file = compose_image(path, pixels, byte_size, texture.width, texture.height, 4);
  return bitmap;
}

void write_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                         const texture_info& texture, const std::string& base_name) {
  const std::string path = base_name + ".bmp";
  argb8_bitmap bitmap = compose_argb8_texture(data, length, texture, path);
  if (!bitmap.has_file) return;
  for (std::uint32_t i = 0; i < bitmap.diagnostics; ++i) std::fputs(unswizzle_diagnostic, stdout);
  // Through the registered writer, with the pixels in an image record of
  // their own, as a caller of the image library writes a picture.
  if (bitmap.picture != nullptr) {
    write_image(*bitmap.picture, path);
    return;
  }
  image picture;
  picture.allocate(texture.width, texture.height,
                   data + texture.tag_offset + phyr_argb8_data_after_tag);
  write_image(picture, path);
}
