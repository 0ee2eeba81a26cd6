// The readers of the pictures an editor saves (PNG, bitmaps, DDS), on the
// input as a file: its header first, then, when the header takes it and
// claims little enough memory, its pixels. What they hand out must agree
// with the header: a refusal with no pixels, or width x height x 4 bytes of
// pixels and, for DXT, the largest level's blocks, no more than the header
// said would be held. Refused headers claim nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/dxt_decode.h"
#include "picture/editor_picture.h"

namespace {

// A header may claim 4 GiB of pixels in a file of 30 bytes (a PNG's size
// says nothing of its data's); the caller checks it against the container
// before decoding. Pictures of more than this are turned away here so that
// a run stays fast.
constexpr std::uint64_t max_decoded = std::uint64_t{16} << 20;

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "picture_readers: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const byte_span file(data, size);
  const picture_header header = read_picture_header(file);
  if (!header.refusal.empty()) {
    if (header.decoded_bytes != 0) broken("a refused header claims memory");
    if (!header.kind.empty()) broken("a refused header names a kind");
    return 0;
  }
  if (header.kind.empty()) broken("a header taken without a kind");
  if (header.width == 0 || header.height == 0) broken("a picture of no pixels taken");
  if (header.levels == 0) broken("no levels");
  // Sides of 2^31 and more make 4 bytes a pixel pass 2^64: a header that
  // takes such a picture cannot say what it holds.
  if (std::uint64_t{header.width} * header.height > UINT64_MAX / 4)
    broken("a picture whose pixels' size passes 2^64 taken");
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height * 4;
  if (header.decoded_bytes < pixels) broken("decoded_bytes below the pixels' own");
  if (header.decoded_bytes > max_decoded) return -1;

  const editor_picture picture = read_picture(file, header);
  if (!picture.header.refusal.empty()) {
    if (!picture.rgba.empty() || !picture.blocks.empty()) broken("pixels with a refusal");
    return 0;
  }
  if (picture.rgba.size() != pixels) broken("rgba is not width x height x 4 bytes");
  const std::uint64_t blocks = header.blocks == dxt_format::none
                                   ? 0
                                   : dxt_level_size(header.blocks, header.width, header.height);
  if (picture.blocks.size() != blocks) broken("blocks are not the largest level's");
  if (picture.rgba.size() + picture.blocks.size() > header.decoded_bytes)
    broken("more held than decoded_bytes said");
  if (picture.header.width != header.width || picture.header.height != header.height ||
      picture.header.blocks != header.blocks || picture.header.has_alpha != header.has_alpha)
    broken("the decoded picture's header differs from the header read first");
  return 0;
}
