// Writes the bundled example archive. The archive is made here, from the
// list below, so that nothing opaque is kept in the repository:
//   make_example_archive OUTPUT.dat
// Its entries lie in two folders, data/ and tex/, as those of real
// archives do, so that the first unpack a user tries needs the folders
// dunmarrow-list --folders names.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "phyr_builder.h"
#include "swizzle_index.h"

namespace {

// ---- Pictures ---------------------------------------------------------------

struct rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A picture, top row first.
struct canvas {
  std::uint32_t width, height;
  std::vector<rgba> pixels;
  canvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h) {}
  rgba& at(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; }
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, rgba colour) {
    for (std::uint32_t y = y0; y < std::min(y0 + h, height); ++y) {
      for (std::uint32_t x = x0; x < std::min(x0 + w, width); ++x) at(x, y) = colour;
    }
  }
};

// A 5 x 7 font for the labels: seven rows of five cells per glyph.
const char* glyph(char c) {
  switch (c) {
    case 'A':
      return " ### "
             "#   #"
             "#   #"
             "#####"
             "#   #"
             "#   #"
             "#   #";
    case 'B':
      return "#### "
             "#   #"
             "#   #"
             "#### "
             "#   #"
             "#   #"
             "#### ";
    case 'D':
      return "#### "
             "#   #"
             "#   #"
             "#   #"
             "#   #"
             "#   #"
             "#### ";
    case 'E':
      return "#####"
             "#    "
             "#    "
             "#### "
             "#    "
             "#    "
             "#####";
    case 'G':
      return " ### "
             "#   #"
             "#    "
             "# ###"
             "#   #"
             "#   #"
             " ### ";
    case 'I':
      return " ### "
             "  #  "
             "  #  "
             "  #  "
             "  #  "
             "  #  "
             " ### ";
    case 'L':
      return "#    "
             "#    "
             "#    "
             "#    "
             "#    "
             "#    "
             "#####";
    case 'N':
      return "#   #"
             "##  #"
             "# # #"
             "#  ##"
             "#   #"
             "#   #"
             "#   #";
    case 'R':
      return "#### "
             "#   #"
             "#   #"
             "#### "
             "# #  "
             "#  # "
             "#   #";
    case 'S':
      return " ####"
             "#    "
             "#    "
             " ### "
             "    #"
             "    #"
             "#### ";
    case 'T':
      return "#####"
             "  #  "
             "  #  "
             "  #  "
             "  #  "
             "  #  "
             "  #  ";
    case 'W':
      return "#   #"
             "#   #"
             "#   #"
             "# # #"
             "# # #"
             "## ##"
             "#   #";
    case 'X':
      return "#   #"
             "#   #"
             " # # "
             "  #  "
             " # # "
             "#   #"
             "#   #";
    case 'Z':
      return "#####"
             "    #"
             "   # "
             "  #  "
             " #   "
             "#    "
             "#####";
    case '1':
      return "  #  "
             " ##  "
             "  #  "
             "  #  "
             "  #  "
             "  #  "
             " ### ";
    case '5':
      return "#####"
             "#    "
             "#### "
             "    #"
             "    #"
             "#   #"
             " ### ";
    case '8':
      return " ### "
             "#   #"
             "#   #"
             " ### "
             "#   #"
             "#   #"
             " ### ";
    default:
      return "                                   ";
  }
}

// Draws text with its top left corner at (x, y), each font cell scale pixels.
void label(canvas& c, std::uint32_t x, std::uint32_t y, const std::string& text,
           std::uint32_t scale, rgba colour) {
  for (char ch : text) {
    const char* cells = glyph(ch);
    for (std::uint32_t row = 0; row < 7; ++row) {
      for (std::uint32_t col = 0; col < 5; ++col) {
        if (cells[row * 5 + col] == '#')
          c.fill(x + col * scale, y + row * scale, scale, scale, colour);
      }
    }
    x += 6 * scale;
  }
}

// A gradient from red through green to blue, left to right, with a label.
canvas labelled_gradient(std::uint32_t w, std::uint32_t h, const std::string& text) {
  canvas c(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t t = 2 * x * 255 / (w - 1);  // 0..510
      c.at(x, y) =
          t <= 255 ? rgba{static_cast<std::uint8_t>(255 - t), static_cast<std::uint8_t>(t), 0, 255}
                   : rgba{0, static_cast<std::uint8_t>(510 - t), static_cast<std::uint8_t>(t - 255),
                          255};
      // Darker towards the bottom, so up and down differ too.
      rgba& p = c.at(x, y);
      std::uint32_t shade = 255 - 160 * y / (h - 1);
      p = {static_cast<std::uint8_t>(p.r * shade / 255),
           static_cast<std::uint8_t>(p.g * shade / 255),
           static_cast<std::uint8_t>(p.b * shade / 255), 255};
    }
  }
  label(c, 4, 4, text, 2, {255, 255, 255, 255});
  return c;
}

// A grey and white checkerboard with a red "F" and a label; alpha fades
// from opaque at the top to a quarter at the bottom when fade is set.
canvas checker_with_shape(std::uint32_t w, std::uint32_t h, const std::string& text, bool fade) {
  canvas c(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      bool light = ((x / 8) + (y / 8)) % 2 == 0;
      std::uint8_t v = light ? 230 : 110;
      std::uint8_t a = fade ? static_cast<std::uint8_t>(255 - 191 * y / (h - 1)) : 255;
      c.at(x, y) = {v, v, v, a};
    }
  }
  rgba red{220, 30, 30, 255};
  std::uint32_t u = std::min(w, h) / 16;  // the F: a stem, a top bar and a shorter middle bar
  c.fill(4 * u, 5 * u, 2 * u, 9 * u, red);
  c.fill(4 * u, 5 * u, 8 * u, 2 * u, red);
  c.fill(4 * u, 9 * u, 5 * u, 2 * u, red);
  label(c, 2, 2, text, 1, {0, 0, 160, 255});
  return c;
}

// ---- DXT blocks ---------------------------------------------------------------

// A tiny DXT encoder: per 4 x 4 block the darkest and the brightest pixel give
// the two end colours and every pixel takes the nearest of the four colours
// they span. Good enough for flat areas, gradients and sharp two-colour edges.

std::uint16_t to_565(rgba c) {
  return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

rgba from_565(std::uint16_t v) {
  auto r = static_cast<std::uint8_t>((v >> 11) * 255 / 31);
  auto g = static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63);
  auto b = static_cast<std::uint8_t>((v & 31) * 255 / 31);
  return {r, g, b, 255};
}

int distance(rgba a, rgba b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

void put_le16(bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The 8-byte colour part of a block, always in the four-colour mode.
void encode_colour_block(const rgba (&block)[16], bytes& out) {
  auto luma = [](rgba c) { return 3 * c.r + 6 * c.g + c.b; };
  rgba lo = block[0], hi = block[0];
  for (const rgba& p : block) {
    if (luma(p) < luma(lo)) lo = p;
    if (luma(p) > luma(hi)) hi = p;
  }
  std::uint16_t c0 = to_565(hi), c1 = to_565(lo);
  if (c0 < c1) std::swap(c0, c1);
  std::uint32_t indices = 0;
  if (c0 == c1) {
    // One colour: c0 > c1 is needed for the four-colour mode; nudge c1 down
    // when possible, else index 1 (c1) is the colour itself.
    if (c1 > 0) --c1;
  } else {
    rgba e0 = from_565(c0), e1 = from_565(c1);
    rgba palette[4] = {e0,
                       e1,
                       {static_cast<std::uint8_t>((2 * e0.r + e1.r) / 3),
                        static_cast<std::uint8_t>((2 * e0.g + e1.g) / 3),
                        static_cast<std::uint8_t>((2 * e0.b + e1.b) / 3), 255},
                       {static_cast<std::uint8_t>((e0.r + 2 * e1.r) / 3),
                        static_cast<std::uint8_t>((e0.g + 2 * e1.g) / 3),
                        static_cast<std::uint8_t>((e0.b + 2 * e1.b) / 3), 255}};
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      for (int k = 1; k < 4; ++k) {
        if (distance(block[i], palette[k]) < distance(block[i], palette[best])) best = k;
      }
      indices |= static_cast<std::uint32_t>(best) << (2 * i);
    }
  }
  put_le16(out, c0);
  put_le16(out, c1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
}

// The 8-byte alpha part of a DXT5 block: the block's highest and lowest
// alpha and the six values between them, nearest one per pixel.
void encode_alpha_block(const rgba (&block)[16], bytes& out) {
  std::uint8_t a0 = 0, a1 = 255;
  for (const rgba& p : block) {
    a0 = std::max(a0, p.a);
    a1 = std::min(a1, p.a);
  }
  std::uint64_t indices = 0;
  if (a0 > a1) {
    int values[8] = {a0, a1};
    for (int i = 2; i < 8; ++i) values[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      for (int k = 1; k < 8; ++k) {
        if (std::abs(block[i].a - values[k]) < std::abs(block[i].a - values[best])) best = k;
      }
      indices |= static_cast<std::uint64_t>(best) << (3 * i);
    }
  }
  out.push_back(a0);
  out.push_back(a1);
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
}

// The block data of a picture whose sides are multiples of 4, blocks left
// to right and top to bottom, as a DDS body holds them.
bytes encode_dxt(canvas& c, bool with_alpha) {
  bytes out;
  for (std::uint32_t by = 0; by < c.height; by += 4) {
    for (std::uint32_t bx = 0; bx < c.width; bx += 4) {
      rgba block[16];
      for (std::uint32_t i = 0; i < 16; ++i) block[i] = c.at(bx + i % 4, by + i / 4);
      if (with_alpha) encode_alpha_block(block, out);
      encode_colour_block(block, out);
    }
  }
  return out;
}

// ---- ARGB8 pixels -------------------------------------------------------------

// A 32-bit bitmap stores blue, green, red, alpha, and the converter passes
// each pixel's bytes through as the container holds them, so the container
// keeps them in that order. The bitmap's first row is the picture's bottom
// row.
void put_pixel(bytes& out, std::size_t index, rgba p) {
  std::uint8_t* q = out.data() + 4 * index;
  q[0] = p.b;
  q[1] = p.g;
  q[2] = p.r;
  q[3] = p.a;
}

bytes linear_argb8(canvas& c) {
  bytes out(c.pixels.size() * 4);
  for (std::uint32_t r = 0; r < c.height; ++r) {
    for (std::uint32_t x = 0; x < c.width; ++x)
      put_pixel(out, std::size_t{r} * c.width + x, c.at(x, c.height - 1 - r));
  }
  return out;
}

// The PS3 swizzled order: Morton order within square tiles of the shorter
// side, the tiles one after another along the longer side. Row y counts
// from the bitmap's first (bottom) row.
bytes swizzled_argb8(canvas& c) {
  bytes out(c.pixels.size() * 4);
  for (std::uint32_t y = 0; y < c.height; ++y) {
    for (std::uint32_t x = 0; x < c.width; ++x) {
      put_pixel(out, swizzled_index(c.width, c.height, x, y), c.at(x, c.height - 1 - y));
    }
  }
  return out;
}

bytes texture_container(const std::string& tag, canvas& c, bytes data, std::uint32_t mark = 0) {
  return build_phyr({.tag = tag,
                     .width = c.width,
                     .height = c.height,
                     .swizzle_mark = mark,
                     .data = std::move(data),
                     .tag_offset = 256});
}

// ---- Text entries ---------------------------------------------------------------

bytes poem() {
  return to_bytes(
      "The marrow of the dun hills\n"
      "is packed in one long file;\n"
      "unpack it, and the hills come back\n"
      "one entry at a time.\n");
}

bytes table_of_numbers() {
  std::string text = "n,square,cube\n";
  for (int n = 1; n <= 200; ++n) {
    text +=
        std::to_string(n) + "," + std::to_string(n * n) + "," + std::to_string(n * n * n) + "\n";
  }
  return to_bytes(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.dat\n", argv[0]);
    return 1;
  }
  std::vector<entry_layout> entries = {
      {"readme.txt", to_bytes("This archive was made by make_example_archive.\n"), packing::stored},
      {"poem.txt", poem(), packing::zlib, 9},
      {"data/numbers.csv", table_of_numbers(), packing::gzip, 6},
  };
  canvas gradient = labelled_gradient(128, 64, "DXT1");
  canvas see_through = checker_with_shape(128, 128, "DXT5", true);
  canvas linear = labelled_gradient(96, 48, "LINEAR");
  canvas swizzled = checker_with_shape(128, 64, "SWIZZLED", false);
  entries.push_back({"tex/dxt1_gradient.phyre",
                     texture_container("DXT1", gradient, encode_dxt(gradient, false)),
                     packing::zlib});
  entries.push_back({"tex/dxt5_checker.phyre",
                     texture_container("DXT5", see_through, encode_dxt(see_through, true)),
                     packing::zlib});
  entries.push_back({"tex/argb8_linear.phyre",
                     texture_container("ARGB8", linear, linear_argb8(linear)), packing::zlib});
  entries.push_back({"tex/argb8_swizzled.phyre",
                     texture_container("ARGB8", swizzled, swizzled_argb8(swizzled), 0x00018529),
                     packing::zlib});
  bytes archive = build_archive(entries);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
