#include "texture/argb8_texture.h"

#include <cstring>
#include <memory>

#include "image/bitmap_writer.h"
#include "names/byte_order.h"
#include "texture/unswizzle.h"

argb8_bitmap compose_argb8_bitmap(const shared_block& data, std::uint32_t length,
                                  const texture_info& texture, const std::string& path,
                                  const picture_source& pictures) {
  argb8_bitmap out;
  const std::uint32_t mark =
      load_be32(data.get() + texture.tag_offset - phyr_swizzle_mark_before_tag);
  const std::uint64_t start = std::uint64_t{texture.tag_offset} + phyr_argb8_data_after_tag;
  const std::uint64_t row_bytes = std::uint64_t{texture.width} * 4;
  const std::uint64_t pixel_bytes = row_bytes * texture.height;
  // With height 0 any width passes the first test, but a row longer than 32
  // bits can hold is beyond the image record too; there are no pixels to
  // lose.
  if (start + pixel_bytes > length || row_bytes > UINT32_MAX) {
    out.dropped = true;
    return out;
  }

  // Linear rows are written straight from the container: the bitmap's rows
  // are the container's bytes as they stand.
  std::shared_ptr<const void> pixels_owner = data;
  const std::uint8_t* pixels = data.get() + start;
  if (mark == phyr_swizzled_mark) {
    // The unswizzle and the flip that puts its rows back in one pass, from
    // the container straight into the picture, cleared first: pixels no
    // step reaches stay zero. Within the buffer, the pixels fit in 32 bits.
    const auto picture_bytes = static_cast<std::uint32_t>(pixel_bytes);
    std::shared_ptr<std::uint8_t[]> picture =
        pictures ? pictures(picture_bytes)
                 : std::shared_ptr<std::uint8_t[]>(
                       new std::uint8_t[picture_bytes == 0 ? 1 : picture_bytes]);
    if (picture_bytes > 0) std::memset(picture.get(), 0, picture_bytes);
    out.diagnostics =
        unswizzle_ps3(data.get() + start, picture.get(), texture.width, texture.height);
    pixels = picture.get();
    pixels_owner = std::move(picture);
  }
  // Within the buffer and with rows below 4 GiB, the block fits in 32 bits.
  const auto byte_size = static_cast<std::uint32_t>(pixel_bytes);
  auto file = std::make_shared<image_file_bytes>(
      compose_bitmap(path, pixels, byte_size, texture.width, texture.height, 4,
                     /*palette_count=*/0, /*palette=*/nullptr, /*flags=*/0));
  if (!file->refusal.empty()) {
    out.run_end_line = file->refusal;
    return out;
  }
  out.parts.push_back(part_of(file, file->head));
  out.parts.push_back(part_of(file, file->rows));
  out.parts.push_back(file_part{pixels_owner, file->caller_rows, {}});
  return out;
}
