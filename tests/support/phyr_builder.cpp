/*
 * Turns a phyr_texture into container bytes in a zero-filled buffer; phyr_data_offset decides both
 * the buffer's size and where the data goes.
 */
#include "phyr_builder.h"

#include <algorithm>
#include <cstring>

#include "test_byte_order.h"

std::uint32_t phyr_data_offset(const phyr_texture& texture) {
  return texture.tag_offset + 38 + static_cast<std::uint32_t>(texture.tag.size());
}

bytes build_phyr(const phyr_texture& texture) {
  // With a lower offset the unsigned t - 143 would wrap. The copy carries the raised value to
  // phyr_data_offset, which does no raising itself.
  std::uint32_t t = std::max<std::uint32_t>(texture.tag_offset, 143);
  phyr_texture placed = texture;
  placed.tag_offset = t;
  std::uint32_t data_at = phyr_data_offset(placed);
  bytes out(data_at + texture.data.size(), 0);
  std::memcpy(out.data(), "PHYR", 4);
  // Zero counts as a given length; only a negative one falls back to the data's size. The buffer's
  // size doesn't depend on it.
  std::uint32_t body_length = texture.body_length >= 0
                                  ? static_cast<std::uint32_t>(texture.body_length)
                                  : static_cast<std::uint32_t>(texture.data.size());
  store_be32(out.data() + 72, body_length);
  store_be32(out.data() + t - 143, texture.width);
  store_be32(out.data() + t - 139, texture.height);
  store_be32(out.data() + t - 91, texture.swizzle_mark);
  std::memcpy(out.data() + t, texture.tag.data(), texture.tag.size());
  std::copy(texture.data.begin(), texture.data.end(), out.begin() + data_at);
  return out;
}
