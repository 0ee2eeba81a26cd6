#include "image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

image::image() = default;

image::image(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
  allocate(width, height, pixels);
}

image::image(const image& other) { *this = other; }

image& image::operator=(const image& other) {
  if (&other == this) return *this;
  // Release first so that a picture never holds two blocks at once; the
  // dimensions go with it, so a failed allocation leaves an empty record.
  delete[] pixels;
  pixels = nullptr;
  width = height = bytes_per_pixel = stride = byte_size = 0;

  std::uint8_t* block = nullptr;
  if (other.byte_size != 0) {
    block = new std::uint8_t[other.byte_size];
    std::memcpy(block, other.pixels, other.byte_size);
  }
  name = other.name;
  width = other.width;
  height = other.height;
  bytes_per_pixel = other.bytes_per_pixel;
  stride = other.stride;
  byte_size = other.byte_size;
  pixels = block;
  spare_word_0 = other.spare_word_0;
  spare_word_1 = other.spare_word_1;
  palette_count = other.palette_count;
  std::memcpy(palette, other.palette, sizeof palette);
  return *this;
}

image::~image() { delete[] pixels; }

void image::allocate(std::uint32_t new_width, std::uint32_t new_height,
                     const std::uint8_t* source) {
  // Every size is 32-bit; dimensions whose block would wrap are refused
  // rather than given a block smaller than they describe.
  const std::uint64_t row_bytes = std::uint64_t{new_width} * 4;
  if (row_bytes > UINT32_MAX || row_bytes * new_height > UINT32_MAX) {
    throw std::length_error("image: width * 4 * height does not fit in 32 bits");
  }
  const auto new_stride = static_cast<std::uint32_t>(row_bytes);
  const auto new_size = static_cast<std::uint32_t>(row_bytes * new_height);

  // A zero-length block is still a block; one about to be filled whole
  // need not be cleared first.
  auto* block = source != nullptr ? new std::uint8_t[new_size] : new std::uint8_t[new_size]();
  if (source != nullptr && new_size != 0) std::memcpy(block, source, new_size);
  delete[] pixels;
  pixels = block;
  width = new_width;
  height = new_height;
  bytes_per_pixel = 4;
  stride = new_stride;
  byte_size = new_size;
  spare_word_0 = 0;
  spare_word_1 = 0;
}

void image::flip_vertical() {
  // Rows of no bytes have nothing to swap; walking billions of them would
  // only take time.
  if (pixels == nullptr || height < 2 || stride == 0) return;
  // Swapping row pairs gives the reversed order without a second copy of
  // the picture.
  for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + std::size_t{top} * stride,
                     pixels + std::size_t{top} * stride + stride,
                     pixels + std::size_t{bottom} * stride);
  }
}
