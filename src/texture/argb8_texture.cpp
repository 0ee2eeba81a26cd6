#include "texture/argb8_texture.h"

#include "image/codec_registry.h"
#include "image/image.h"
#include "texture/unswizzle.h"
#include "util/byte_order.h"

argb8_pixels read_argb8_pixels(const std::uint8_t* data, std::uint32_t length,
                               const texture_info& texture) {
  argb8_pixels found;
  std::uint32_t mark = load_be32(data + texture.tag_offset - phyr_swizzle_mark_before_tag);
  std::uint64_t start = std::uint64_t{texture.tag_offset} + phyr_argb8_data_after_tag;
  std::uint64_t row_bytes = std::uint64_t{texture.width} * 4;
  std::uint64_t pixel_bytes = row_bytes * texture.height;
  if (start + pixel_bytes > length) return found;
  // With height 0 any width passes the test above, but a row longer than
  // 32 bits can hold is beyond the image record too; there are no pixels to
  // lose.
  if (row_bytes > UINT32_MAX) return found;

  found.present = true;
  // Linear rows are written straight from the container: the bitmap's rows
  // are the container's bytes as they stand.
  found.pixels = {data + start, static_cast<std::size_t>(pixel_bytes)};
  if (mark == phyr_swizzled_mark) {
    // The unswizzle and the flip that puts its rows back in one pass, from
    // the container straight into the picture. With one side 0 there are
    // no pixels to move.
    found.picture = std::make_unique<image>();
    found.picture->allocate(texture.width, texture.height, nullptr);
    found.diagnostics = unswizzle_ps3_upright(data + start, found.picture->pixels, texture.width,
                                              texture.height);
    found.pixels = {found.picture->pixels, found.picture->byte_size};
  }
  return found;
}

argb8_bitmap compose_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                                   const texture_info& texture, const std::string& path) {
  argb8_bitmap bitmap;
  bitmap.pixels = read_argb8_pixels(data, length, texture);
  if (!bitmap.pixels.present) return bitmap;
  // Within the buffer and with rows below 4 GiB, the block fits in 32 bits.
  bitmap.file = compose_image(path, bitmap.pixels.pixels.data(),
                              static_cast<std::uint32_t>(bitmap.pixels.pixels.size()),
                              texture.width, texture.height, 4);
  return bitmap;
}

void write_argb8_texture(const std::uint8_t* data, std::uint32_t length,
                         const texture_info& texture, const std::string& base_name) {
  argb8_pixels found = read_argb8_pixels(data, length, texture);
  if (!found.present) return;
  print_unswizzle_diagnostics(found.diagnostics);
  // Through the registered writer, with the pixels in an image record of
  // their own, as a caller of the image library writes a picture.
  if (found.picture == nullptr) {
    found.picture = std::make_unique<image>(texture.width, texture.height, found.pixels.data());
  }
  write_image(*found.picture, base_name + ".bmp");
}
