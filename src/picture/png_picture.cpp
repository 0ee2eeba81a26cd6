#include "picture/png_picture.h"

#include <spng.h>

#include <memory>

namespace {

struct context_free {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using png_context = std::unique_ptr<spng_ctx, context_free>;

// The largest side libspng takes (the format's own limit); what a texture
// container holds is far less, and the caller checks the size against it
// before decoding.
constexpr std::uint32_t largest_side = 0x7FFFFFFF;
// One chunk, and every ancillary chunk kept together: text, colour
// profiles and the like are not looked at, so a picture that claims more
// than this is taken for damaged rather than let fill the memory.
constexpr std::size_t chunk_limit = std::size_t{8} << 20;
constexpr std::size_t chunk_cache_limit = std::size_t{16} << 20;

std::uint64_t png_row_bytes(std::uint32_t width) { return 4 * (std::uint64_t{width} * 8 + 1); }

std::string damaged(int error) {
  return std::string("a damaged PNG (") + spng_strerror(error) + ")";
}

// A context reading file, with the limits set; null when libspng cannot
// make one.
png_context open_png(byte_span file, int& error) {
  png_context context(spng_ctx_new(0));
  if (!context) {
    error = SPNG_EMEM;
    return context;
  }
  error = spng_set_image_limits(context.get(), largest_side, largest_side);
  if (error == 0) error = spng_set_chunk_limits(context.get(), chunk_limit, chunk_cache_limit);
  if (error == 0) error = spng_set_png_buffer(context.get(), file.data(), file.size());
  return context;
}

}  // namespace

picture_header read_png_header(byte_span file) {
  picture_header header;
  int error = 0;
  png_context context = open_png(file, error);
  spng_ihdr ihdr{};
  if (error == 0) error = spng_get_ihdr(context.get(), &ihdr);
  // tRNS, when there is one, lies before the image data: reading it parses
  // the chunks up to the first IDAT and none of it.
  spng_trns trns{};
  bool has_trns = false;
  if (error == 0) {
    const int trns_error = spng_get_trns(context.get(), &trns);
    if (trns_error == 0)
      has_trns = true;
    else if (trns_error != SPNG_ECHUNKAVAIL)
      error = trns_error;
  }
  if (error != 0) {
    header.refusal = damaged(error);
    return header;
  }
  header.kind = "a PNG";
  header.width = ihdr.width;
  header.height = ihdr.height;
  header.has_alpha = has_trns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // The pixels, and libspng's rows while it decodes (the scanline, the one
  // before it and a row of output): four of the widest a PNG has, 16-bit
  // RGBA, are counted.
  header.decoded_bytes = std::uint64_t{ihdr.width} * ihdr.height * 4 + png_row_bytes(ihdr.width);
  return header;
}

editor_picture read_png(byte_span file, const picture_header& header) {
  editor_picture picture;
  picture.header = header;
  int error = 0;
  png_context context = open_png(file, error);
  std::size_t size = 0;
  if (error == 0) error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
  // The header said the same file's size; a file that says otherwise now is
  // not decoded into a block of the wrong size.
  if (error == 0 && size + png_row_bytes(header.width) != header.decoded_bytes)
    error = SPNG_EOVERFLOW;
  if (error == 0) {
    picture.rgba.resize(size);
    error = spng_decode_image(context.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS);
  }
  if (error != 0) {
    picture.header.refusal = damaged(error);
    picture.rgba = {};
  }
  return picture;
}
