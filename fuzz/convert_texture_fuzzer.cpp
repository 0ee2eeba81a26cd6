// Texture conversion on its own: the input's first byte gives the length of
// the stored name that follows it, the rest is the container (its first
// four bytes always read "PHYR", so that no input is wasted on the magic).
// The conversion must leave the container's bytes as they were, give a path
// that stays inside the current folder unless it refused it, compose no
// file larger than the container plus a 128-byte header, and give parts
// that stay readable once the caller has let go of the container.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"
#include "names/path_safety.h"
#include "texture/convert_texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t name_length = std::min<std::size_t>(data[0], size - 1);
  const std::string stored_name(reinterpret_cast<const char*>(data + 1), name_length);
  const std::uint8_t* container = data + 1 + name_length;
  const auto length = static_cast<std::uint32_t>(size - 1 - name_length);

  // A block of exactly the container's size, so that a read past its end
  // is caught.
  std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::uint32_t>(length, 1)]);
  std::memcpy(buffer.get(), container, length);
  std::memcpy(buffer.get(), "PHYR", std::min<std::uint32_t>(length, 4));
  std::unique_ptr<std::uint8_t[]> before(new std::uint8_t[std::max<std::uint32_t>(length, 1)]);
  std::memcpy(before.get(), buffer.get(), length);

  texture_file texture = convert_texture(buffer, length, stored_name);
  if (std::memcmp(before.get(), buffer.get(), length) != 0) {
    fuzz_sandbox::broken("the conversion changed the container's bytes");
  }
  buffer.reset();

  const bool no_file =
      texture.path.empty() || texture.refused || texture.dropped || !texture.run_end_line.empty();
  if (no_file && !texture.parts.empty()) fuzz_sandbox::broken("parts without a file");
  if (!texture.path.empty() && !texture.refused && !path_stays_inside(texture.path)) {
    fuzz_sandbox::broken("a texture path that leaves the folder was not refused");
  }
  // The file's bytes gathered as the writer reads them, with the container
  // let go of: a part that outlived its memory is caught here.
  std::vector<std::uint8_t> file;
  for (const file_part& part : texture.parts) {
    file.insert(file.end(), part.bytes.begin(), part.bytes.end());
  }
  if (file.size() > std::uint64_t{length} + 128) {
    fuzz_sandbox::broken("a file larger than its container");
  }
  return 0;
}
