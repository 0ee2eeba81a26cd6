#pragma once
// The in-memory picture of the image library: dimensions, a pixel block the
// record owns, a 256-entry palette and a name. Copies are deep. The record
// gives the pixel bytes no meaning: channel order, row direction and file
// layout are the writers' business. The program does not use the record
// (its unswizzled pictures go into blocks of its own); it is kept, with
// allocate, flip_vertical and the copies, for the library's callers.
//
// Pixel block: height rows of stride bytes, row 0 first; pixel x of row y
// starts at y * stride + x * bytes_per_pixel. Once allocated, bytes_per_pixel
// is 4, stride is width * 4 and byte_size is stride * height.

#include <cstdint>
#include <string>

class image {
 public:
  // The empty state: every number zero, pixels null, palette all zero.
  image();

  // Allocates width x height pixels of 4 bytes, as allocate() does.
  // Throws std::length_error when width * 4 * height does not fit in 32 bits
  // (callers check sizes first; one that does not reach the crash report).
  image(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

  // A deep copy: the pixel block is duplicated (null when byte_size is 0).
  image(const image& other);
  image& operator=(const image& other);

  // Releases the pixel block.
  ~image();

  // Replaces the pixel block by a zero-filled one of width * 4 * height bytes
  // (non-null even when that is 0) and copies that many bytes from pixels
  // when it is not null. Sets width, height, bytes_per_pixel, stride and
  // byte_size; clears the spare words; name and palette stay.
  // Throws std::length_error, leaving the record as it was, when
  // width * 4 * height does not fit in 32 bits.
  void allocate(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

  // Reverses the order of the rows in place; nothing else changes.
  void flip_vertical();

  std::string name;
  std::uint32_t width = 0, height = 0, bytes_per_pixel = 0, stride = 0, byte_size = 0;
  std::uint8_t* pixels = nullptr;
  std::uint32_t spare_word_0 = 0, spare_word_1 = 0;
  std::uint8_t palette[1024] = {};  // 256 entries in file order (blue, green, red, reserved)
  std::uint32_t palette_count = 0;  // entries in use; a writer reads 0 as all 256
};
