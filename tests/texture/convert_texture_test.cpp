#include "texture/convert_texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "composed_bytes.h"
#include "names/byte_order.h"
#include "phyr_builder.h"
#include "swizzle_index.h"

namespace {

// Distinct pixels, so that one moved to another place is seen.
bytes numbered_pixels(std::uint32_t count) {
  // Pixel 5 becomes 05 45 85 C5. The four lanes stay apart only while count is at most 64; beyond
  // that, values start to repeat across lanes.
  bytes out;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::uint32_t base : {0x00u, 0x40u, 0x80u, 0xC0u}) {
      out.push_back(static_cast<std::uint8_t>(base + i));
    }
  }
  return out;
}

// The pixels of a swizzled width x height texture as the bitmap's rows must
// hold them, worked out pixel by pixel from the plain index.
bytes unswizzled(const bytes& source, std::uint32_t width, std::uint32_t height) {
  // The source must hold at least width x height x 4 bytes, since the loops index it without a
  // check.
  bytes out(source.size());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // In a 4 x 2 texture, x = 2, y = 0 lies in the second 2 x 2 tile, so its index is 4: bytes
      // 16 to 19 of the source go to bytes 8 to 11 of the output.
      const std::uint64_t from = swizzled_index(width, height, x, y) * 4;
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * 4));
    }
  }
  return out;
}

bytes container(const std::string& tag, std::uint32_t width, std::uint32_t height,
                std::uint32_t mark, const bytes& data) {
  return build_phyr(
      {.tag = tag, .width = width, .height = height, .swizzle_mark = mark, .data = data});
}

TEST(ConvertTexture, MapsAContainerToItsFile) {
  const bytes blocks = numbered_pixels(8);        // 32 bytes of DXT blocks
  const bytes linear = numbered_pixels(3 * 2);    // 3 x 2, no symmetry
  const bytes swizzled = numbered_pixels(4 * 2);  // 4 x 2: two square tiles side by side
  const bytes beyond = container("ARGB8", 4, 4, 0, numbered_pixels(15));  // one pixel short
  const bytes whole = container("ARGB8", 3, 2, 0, linear);

  struct texture_case {
    const char* fault = "";  // what an implementation that fails the row gets wrong
    std::string stored_name = "";
    bytes data = {};
    std::uint32_t length = 0;  // of data that counts; 0: all of it
    std::string path = "";     // "": no texture found
    bool refused = false;
    bool dropped = false;
    std::uint32_t diagnostics = 0;
    const char* format = "";  // "DXT1"/"DXT5": a DDS file, "BM": a bitmap, "": no file
    std::uint32_t width = 0, height = 0;
    bytes body = {};  // the block data or the bitmap's rows
  };
  const texture_case cases[] = {
      {.fault = "data that are no container are converted",
       .stored_name = "a.phyre",
       .data = to_bytes("DDS data")},
      {.fault = "the four bytes are read past a short buffer",
       .stored_name = "a.phyre",
       .data = to_bytes("PHYR"),
       .length = 3},
      {.fault = "a container without a tag gives a file",
       .stored_name = "a.phyre",
       .data = to_bytes("PHYR, no tag")},
      {.fault = "DXT1 is not a DDS file of its FourCC, sizes and blocks",
       .stored_name = "tex/rock.phyre",
       .data = container("DXT1", 8, 4, 0, blocks),
       .path = "tex/rock.dds",
       .format = "DXT1",
       .width = 8,
       .height = 4,
       .body = blocks},
      {.fault = "DXT5 is written as DXT1, or its sides exchanged",
       .stored_name = "t.phyre",
       .data = container("DXT5", 4, 8, 0, blocks),
       .path = "t.dds",
       .format = "DXT5",
       .width = 4,
       .height = 8,
       .body = blocks},
      {.fault = "linear ARGB8 rows are not the bitmap's rows as they stand",
       .stored_name = "p.phyre",
       .data = whole,
       .path = "p.bmp",
       .format = "BM",
       .width = 3,
       .height = 2,
       .body = linear},
      {.fault = "swizzled pixels are not put in row order",
       .stored_name = "s.phyre",
       .data = container("ARGB8", 4, 2, 0x00018529, swizzled),
       .path = "s.bmp",
       .format = "BM",
       .width = 4,
       .height = 2,
       .body = unswizzled(swizzled, 4, 2)},
      {.fault = "a 1 x 1 swizzled picture does not count its zero-sided steps",
       .stored_name = "one.phyre",
       .data = container("ARGB8", 1, 1, 0x00018529, numbered_pixels(1)),
       .path = "one.bmp",
       .diagnostics = 4,
       .format = "BM",
       .width = 1,
       .height = 1,
       .body = {0, 0, 0, 0}},  // no step reaches the pixel
      {.fault = "pixels beyond the data are not dropped",
       .stored_name = "d.phyre",
       .data = beyond,
       .path = "d.bmp",
       .dropped = true},
      {.fault = "the buffer's size counts instead of the length given",
       .stored_name = "d.phyre",
       .data = whole,
       .length = static_cast<std::uint32_t>(whole.size() - 1),
       .path = "d.bmp",
       .dropped = true},
      {.fault = "a name that leaves the folder once .phyre goes is converted",
       .stored_name = "..phyre./x.phyre.y",
       .data = container("DXT1", 8, 4, 0, blocks),
       .path = "../x.dds",
       .refused = true},
  };
  for (const texture_case& c : cases) {
    const std::uint32_t length =
        c.length != 0 ? c.length : static_cast<std::uint32_t>(c.data.size());
    const texture_file got = convert_texture(shared_copy(c.data), length, c.stored_name);
    EXPECT_EQ(got.path, c.path) << c.fault;
    EXPECT_EQ(got.refused, c.refused) << c.fault;
    EXPECT_EQ(got.dropped, c.dropped) << c.fault;
    EXPECT_EQ(got.diagnostics, c.diagnostics) << c.fault;
    EXPECT_EQ(got.run_end_line, "") << c.fault;
    const bytes file = joined(got.parts);  // the parts keep what they point into
    const std::string format = c.format;
    if (format.empty()) {
      EXPECT_TRUE(file.empty()) << c.fault;
    } else if (format == "BM") {
      ASSERT_GE(file.size(), 54u) << c.fault;
      EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "BM") << c.fault;
      EXPECT_EQ(load_le32(&file[18]), c.width) << c.fault;
      EXPECT_EQ(load_le32(&file[22]), c.height) << c.fault;
      EXPECT_EQ(load_le16(&file[28]), 32) << c.fault;
      EXPECT_EQ(bytes(file.begin() + 54, file.end()), c.body) << c.fault;
    } else {
      ASSERT_GE(file.size(), 128u) << c.fault;
      EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ") << c.fault;
      EXPECT_EQ(load_le32(&file[12]), c.height) << c.fault;
      EXPECT_EQ(load_le32(&file[16]), c.width) << c.fault;
      EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), format) << c.fault;
      EXPECT_EQ(bytes(file.begin() + 128, file.end()), c.body) << c.fault;
    }
  }
}

}  // namespace
