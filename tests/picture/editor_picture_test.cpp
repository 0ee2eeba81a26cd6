#include "picture/editor_picture.h"

#include <gtest/gtest.h>

#include "picture_test_files.h"

namespace {

using namespace picture_files;

bytes text(const char* s, std::size_t size) { return bytes(s, s + size); }

bitmap_description bitmap(std::uint16_t bit_count, std::uint32_t info_size,
                          std::uint32_t compression, std::vector<std::uint32_t> masks,
                          std::uint32_t w = width) {
  bitmap_description d;
  d.bit_count = bit_count;
  d.info_size = info_size;
  d.compression = compression;
  d.masks = std::move(masks);
  d.w = w;
  d.pixel = [bit_count](std::uint32_t x, std::uint32_t y) {
    return bytes(bit_count / 8, static_cast<std::uint8_t>(x + y));
  };
  return d;
}
dds_description dds(const char* fourcc, std::size_t data_size, std::uint32_t mipmaps = 0) {
  dds_description d;
  d.fourcc = fourcc;
  d.mipmaps = mipmaps;
  d.data = bytes(data_size, 0x3C);
  return d;
}
dds_description dx10(std::uint32_t format, std::uint32_t dimension, std::uint32_t misc,
                     std::uint32_t array_size) {
  dds_description d = dds("DX10", 6 * 8);
  d.dx10 = {format, dimension, misc, array_size};
  return d;
}
dds_description with_caps2(dds_description d, std::uint32_t caps2) {
  d.caps2 = caps2;
  return d;
}
dds_description uncompressed(std::uint32_t bit_count, std::array<std::uint32_t, 4> masks,
                             std::uint32_t pixel_flags) {
  dds_description d = dds(nullptr, std::size_t{width} * height * 4);
  d.pixel_flags = pixel_flags;
  d.bit_count = bit_count;
  d.masks = masks;
  return d;
}
// file with the 32-bit words at offsets a and b set to value.
bytes patched(bytes file, std::size_t a, std::size_t b, std::uint32_t value) {
  store_le32(file.data() + a, value);
  store_le32(file.data() + b, value);
  return file;
}
bytes cut(bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// The 6 x 10 DXT1 file has 6 blocks of 8 bytes.
constexpr std::size_t dxt1_size = 6 * 8;

TEST(EditorPicture, RefusesWhatItDoesNotReadInWordsNamingIt) {
  struct refusal_case {
    const char* fault;  // what a reader that fails the row does
    bytes file;
    const char* refusal;
  };
  const refusal_case cases[] = {
      // Other formats taken for pictures, or refused without saying what they are.
      {"JPEG", text("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "a JPEG"},
      {"PSD", text("8BPS\0\x01", 6), "a PSD"},
      {"GIF", text("GIF89a\x06\0", 8), "a GIF"},
      {"TIFF", text("II*\0\x08\0\0\0", 8), "a TIFF"},
      {"WebP", text("RIFF\x20\0\0\0WEBPVP8 ", 16), "a WebP"},
      // Recognised by anything but the signature.
      {"text", text("a text file\n", 12), "not a picture"},
      {"an empty file", {}, "not a picture"},
      // DDS forms of more than one picture, or of formats not read, decoded anyway.
      {"BC7", dds_file(dx10(98, 3, 0, 1)), "BC7 blocks"},
      {"BC7 typeless", dds_file(dx10(97, 3, 0, 1)), "BC7 blocks"},
      {"BC5", dds_file(dx10(83, 3, 0, 1)), "BC5 blocks"},
      {"ATI2", dds_file(dds("ATI2", 96)), "BC5 blocks"},
      {"premultiplied DXT2", dds_file(dds("DXT2", 96)), "DXT2 blocks"},
      {"cube map", dds_file(with_caps2(dds("DXT1", 6 * dxt1_size), 0xFE00)), "a cube map"},
      {"DX10 cube map", dds_file(dx10(71, 3, 4, 1)), "a cube map"},
      {"DX10 array", dds_file(dx10(71, 3, 0, 6)), "a texture array"},
      {"volume", dds_file(with_caps2(dds("DXT1", dxt1_size), 0x200000)), "a volume texture"},
      {"DX10 volume", dds_file(dx10(71, 4, 0, 1)), "a volume texture"},
      {"DX10 other", dds_file(dx10(10, 3, 0, 1)), "a DDS of the DXGI format 10"},
      {"16-bit DDS", dds_file(uncompressed(16, {0xF800, 0x7E0, 0x1F, 0}, 0x40)),
       "a DDS of 16-bit pixels"},
      {"A2R10G10B10", dds_file(uncompressed(32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 0x41)),
       "a DDS of 32-bit pixels whose masks are not whole bytes"},
      {"luminance DDS", dds_file(uncompressed(8, {0xFF, 0, 0, 0}, 0x20000)), "a DDS of luminance"},
      // Sizes trusted: levels or pixels read past the file's end, a header
      // read beyond a cut file.
      {"DDS cut in its header", cut(dds_file(dds("DXT1", dxt1_size)), 100),
       "a damaged DDS (its header is cut short)"},
      {"DDS cut in its extended header", cut(dds_file(dx10(71, 3, 0, 1)), 140),
       "a damaged DDS (its header is cut short)"},
      {"DDS levels past the end", dds_file(dds("DXT1", dxt1_size + 8, 4)),
       "a damaged DDS (its 4 mipmap levels run past the end of the file)"},
      {"DDS pixels past the end", dds_file(dds("DXT5", dxt1_size)),
       "a damaged DDS (its pixels run past the end of the file)"},
      // Sizes multiplied out in 64 bits before they are checked: 2^31 x
      // 2^31 pixels of 4 bytes, or rows of 2^33 bytes 2^31 times, wrap to 0.
      {"DDS whose pixels wrap 64 bits",
       patched(dds_file(uncompressed(32, {0xFF0000, 0xFF00, 0xFF, 0}, 0x40)), 12, 16, 0x80000000),
       "a damaged DDS (its pixels run past the end of the file)"},
      {"bitmap whose rows wrap 64 bits",
       patched(bitmap_file(bitmap(32, 40, 0, {})), 18, 22, 0x80000000),
       "a damaged bitmap (its pixels run past the end of the file)"},
      {"DDS of more levels than halvings", dds_file(dds("DXT1", 1000, 5)),
       "a damaged DDS (5 mipmap levels for 6 x 10 pixels)"},
      {"DDS of no pixels",
       [] {
         dds_description d = dds("DXT1", dxt1_size);
         d.w = 0;
         return dds_file(d);
       }(),
       "a damaged DDS (a width or height of 0)"},
      // Bitmaps of other depths or compressions read as 24 or 32 bits.
      {"16-bit bitmap", bitmap_file(bitmap(16, 40, 0, {})), "a 16-bit bitmap"},
      // OS/2's 12-byte header read as its 16-bit sides were 32-bit ones.
      {"OS/2 bitmap", patched(bitmap_file(bitmap(24, 40, 0, {})), 14, 14, 12), "an OS/2 bitmap"},
      {"8-bit bitmap", bitmap_file(bitmap(8, 40, 0, {})), "an 8-bit bitmap"},
      {"RLE bitmap", bitmap_file(bitmap(24, 40, 1, {})), "a compressed bitmap"},
      {"10-bit masks", bitmap_file(bitmap(32, 124, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0})),
       "a 32-bit bitmap whose bit masks are not whole bytes"},
      {"overlapping masks", bitmap_file(bitmap(32, 124, 3, {0xFF, 0xFF, 0xFF00, 0})),
       "a 32-bit bitmap whose bit masks are not whole bytes"},
      {"bitmap cut in its header", text("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16),
       "a damaged bitmap (its header is cut short)"},
      {"bitmap cut before its masks",
       cut(bitmap_file(bitmap(32, 40, 3, {0xFF0000, 0xFF00, 0xFF})), 60),
       "a damaged bitmap (its header is cut short)"},
      {"bitmap pixels past the end", cut(bitmap_file(bitmap(24, 40, 0, {})), 54 + 20 * 9),
       "a damaged bitmap (its pixels run past the end of the file)"},
      {"bitmap of no pixels", bitmap_file(bitmap(24, 40, 0, {}, 0)),
       "a damaged bitmap (a width or height of 0)"},
      // A PNG cut in its signature's chunk read beyond the end.
      {"PNG of a signature alone", text("\x89PNG\r\n\x1a\n", 8), nullptr},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.fault);
    const picture_header header = read_picture_header(c.file);
    if (c.refusal == nullptr) {
      EXPECT_EQ(header.refusal.rfind("a damaged PNG (", 0), 0u) << header.refusal;
    } else {
      EXPECT_EQ(header.refusal, c.refusal);
    }
    // Nothing but the refusal: no kind, size or memory to take for a picture's.
    EXPECT_EQ(header.kind, "");
    EXPECT_EQ(header.width, 0u);
    EXPECT_EQ(header.decoded_bytes, 0u);
    // Handed a refused header, the decoder decodes nothing.
    const editor_picture picture = read_picture(c.file, header);
    EXPECT_EQ(picture.header.refusal, header.refusal);
    EXPECT_TRUE(picture.rgba.empty());
    EXPECT_TRUE(picture.blocks.empty());
  }
}

}  // namespace
