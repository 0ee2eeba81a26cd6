// The bitmap reader on a file made from the input: the first byte holds the
// reader flags (its low five bits) and whether a palette buffer is offered
// (its top bit); the rest is the file. Nothing in the program calls the
// reader, so only this and the tests exercise it. What it hands out must be
// consistent with itself: a block of byte_size bytes, stride x height of
// them, a palette of at most 256 entries.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_sandbox.h"
#include "image/bitmap_format.h"
#include "image/bitmap_reader.h"

namespace {

fuzz_sandbox::sandbox* box = nullptr;

// A header may claim up to 4 GiB of pixels in a file of 60 bytes; the
// reader allocates the claimed block and reads what the file holds into
// it. Blocks of more than this are turned away so that a run stays fast;
// blocks too large for 32 bits stay in, since the reader refuses them
// before allocating anything.
constexpr std::uint64_t max_block = 1 << 20;

bool worth_running(const std::uint8_t* file, std::size_t size, std::uint32_t flags) {
  bitmap_headers headers{};
  std::memcpy(headers.data(), file, std::min(size, headers.size()));
  bitmap_header_fields fields = parse_bitmap_headers(headers);
  auto magnitude = [](std::int32_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
  };
  std::uint64_t width = magnitude(fields.width);
  std::uint64_t height = magnitude(fields.height);
  std::uint32_t pixel_size = fields.bit_count / 8u;
  std::uint64_t block = padded_row_length(static_cast<std::uint32_t>(width), pixel_size) * height;
  std::uint64_t expanded = pixel_size == 1 && (flags & expand_8_to_24) ? width * 3 * height : 0;
  auto refused = [](std::uint64_t bytes) { return bytes > UINT32_MAX; };
  if (refused(block) || refused(expanded)) return true;
  return block <= max_block && expanded <= max_block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  static fuzz_sandbox::sandbox the_box;
  box = &the_box;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t flags = data[0] & 0x1F;
  const bool offer_palette = (data[0] & 0x80) != 0;
  if (!worth_running(data + 1, size - 1, flags)) return -1;
  box->write_input(data + 1, size - 1);
  const std::string path = box->input_path().string();

  box->run(
      [&] {
        std::uint8_t* pixels = nullptr;
        std::uint32_t byte_size = 0, width = 0, height = 0, bytes_per_pixel = 0, stride = 0;
        constexpr std::uint32_t untouched = 0xDEADBEEF;
        std::uint32_t palette_count = untouched;
        // Exactly the 1024 bytes the reader's contract promises to stay within.
        std::unique_ptr<std::uint8_t[]> palette(new std::uint8_t[1024]);
        std::uint8_t* palette_pointer = palette.get();
        std::int32_t result =
            read_bitmap(path, &pixels, &byte_size, &width, &height, &bytes_per_pixel, &stride,
                        flags, &palette_count, offer_palette ? &palette_pointer : nullptr);
        std::unique_ptr<std::uint8_t[]> owned(pixels);
        if (result != 0 && result != -1)
          fuzz_sandbox::broken("reader result " + std::to_string(result));
        if (pixels == nullptr) fuzz_sandbox::broken("no pixel block");
        if (std::uint64_t{stride} * height != byte_size)
          fuzz_sandbox::broken("stride x height != byte_size");
        if (stride < std::uint64_t{width} * bytes_per_pixel)
          fuzz_sandbox::broken("rows shorter than their pixels");
        // The block must really hold byte_size bytes: AddressSanitizer
        // catches this read when it is shorter.
        if (byte_size > 0) {
          volatile std::uint8_t last = owned[byte_size - 1];
          (void)last;
        }
        if (palette_count != untouched && palette_count > 256) {
          fuzz_sandbox::broken("palette of " + std::to_string(palette_count) + " entries");
        }
        if (palette_count != untouched && !offer_palette) {
          fuzz_sandbox::broken("palette count written without a palette buffer");
        }
        return 0;
      },
      std::uintmax_t{size});
  return 0;
}
