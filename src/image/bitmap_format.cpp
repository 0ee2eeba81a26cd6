#include "image/bitmap_format.h"

#include "names/byte_order.h"

bitmap_headers compose_bitmap_headers(const bitmap_header_values& values) {
  bitmap_headers h{};  // every field not set below is 0
  h[bitmap_field::type] = 'B';
  h[bitmap_field::type + 1] = 'M';
  store_le32(&h[bitmap_field::file_size], values.file_size);
  store_le32(&h[bitmap_field::pixel_offset], values.pixel_offset);
  store_le32(&h[bitmap_field::info_size], bitmap_info_header_size);
  store_le32(&h[bitmap_field::width], values.width);
  store_le32(&h[bitmap_field::height], values.height);
  store_le16(&h[bitmap_field::planes], 1);
  store_le16(&h[bitmap_field::bit_count], values.bit_count);
  return h;
}

bitmap_header_fields parse_bitmap_headers(const bitmap_headers& h) {
  bitmap_header_fields f;
  f.pixel_offset = load_le32(&h[bitmap_field::pixel_offset]);
  // The stored bits are taken as signed: 0xFFFFFFFF becomes -1.
  f.width = static_cast<std::int32_t>(load_le32(&h[bitmap_field::width]));
  f.height = static_cast<std::int32_t>(load_le32(&h[bitmap_field::height]));
  f.bit_count = load_le16(&h[bitmap_field::bit_count]);
  f.colors_used = load_le32(&h[bitmap_field::colors_used]);
  return f;
}

std::optional<std::uint32_t> block_size_32(std::uint64_t row_length, std::uint32_t rows) {
  if (row_length > UINT32_MAX) return std::nullopt;
  // rows is tested first because it is the divisor. With 65536 rows the quotient is 65535, so a
  // row of 65535 bytes passes and one of 65536, a product of 2^32, is refused.
  if (rows != 0 && row_length > UINT32_MAX / rows) return std::nullopt;
  return static_cast<std::uint32_t>(row_length * rows);
}
