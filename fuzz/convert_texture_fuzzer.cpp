// Texture conversion on its own: the input's first byte gives the length of
// the stored name that follows it, the rest is the container (its first
// four bytes always read "PHYR", so that no input is wasted on the magic).
// The conversion runs in a fresh folder; it must leave the container's bytes
// as they were, touch nothing beside its folder, and write no file larger
// than the container plus a 128-byte header.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_sandbox.h"
#include "texture/convert_texture.h"

namespace {

fuzz_sandbox::sandbox* box = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  static fuzz_sandbox::sandbox the_box;
  box = &the_box;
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
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::uint32_t>(length, 1)]);
  std::memcpy(buffer.get(), container, length);
  std::memcpy(buffer.get(), "PHYR", std::min<std::uint32_t>(length, 4));
  std::unique_ptr<std::uint8_t[]> before(new std::uint8_t[std::max<std::uint32_t>(length, 1)]);
  std::memcpy(before.get(), buffer.get(), length);

  box->run(
      [&] {
        convert_texture(buffer.get(), length, stored_name);
        return final_status();
      },
      std::uintmax_t{length} + 128);
  reset_run_report();
  if (std::memcmp(before.get(), buffer.get(), length) != 0) {
    fuzz_sandbox::broken("the conversion changed the container's bytes");
  }
  return 0;
}
