// Runs the packer's picture libraries, libspng and libsquish, the way the
// write-back runs them, for the command-line suite: the Windows build takes
// both from its own build of Debian's source packages, and the suite,
// built for Linux against Debian's packages, checks that the two give the
// same bytes.
//   picture_library_probe PICTURE.png
// Writes into the current folder the picture decoded to 8-bit RGBA
// (pixels.rgba) and encoded at libsquish's highest quality as DXT1
// (dxt1.blocks) and DXT5 (dxt5.blocks). A failure is one line and status 1.

#include <spng.h>
#include <squish.h>

#include <cstdio>
#include <vector>

namespace {

bool read_whole(const char* path, std::vector<unsigned char>& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    out.insert(out.end(), chunk, chunk + got);
  bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

bool write_whole(const char* path, const std::vector<unsigned char>& data) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && written;
}

int fail(const char* what, int error = 0) {
  if (error != 0) {
    std::fprintf(stderr, "picture_library_probe: %s: %s\n", what, spng_strerror(error));
  } else {
    std::fprintf(stderr, "picture_library_probe: %s\n", what);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: picture_library_probe PICTURE.png");
  std::vector<unsigned char> png;
  if (!read_whole(argv[1], png)) return fail("cannot read the picture");

  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) return fail("out of memory");
  int error = spng_set_png_buffer(context, png.data(), png.size());
  spng_ihdr header{};
  if (error == 0) error = spng_get_ihdr(context, &header);
  std::size_t size = 0;
  if (error == 0) error = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
  std::vector<unsigned char> rgba(size);
  if (error == 0) {
    error = spng_decode_image(context, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  spng_ctx_free(context);
  if (error != 0) return fail("cannot decode the picture", error);

  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  if (!write_whole("pixels.rgba", rgba)) return fail("cannot write pixels.rgba");
  for (int format : {squish::kDxt1, squish::kDxt5}) {
    const int flags = format | squish::kColourIterativeClusterFit;
    std::vector<unsigned char> blocks(squish::GetStorageRequirements(width, height, flags));
    squish::CompressImage(rgba.data(), width, height, blocks.data(), flags);
    const char* name = format == squish::kDxt1 ? "dxt1.blocks" : "dxt5.blocks";
    if (!write_whole(name, blocks)) return fail("cannot write the blocks");
  }
  return 0;
}
