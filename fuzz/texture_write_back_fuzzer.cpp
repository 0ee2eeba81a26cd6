// The way back from a copy to its container on its own: the input's first
// four bytes (little-endian) give the container's length, the container
// follows (its first four bytes always read "PHYR"), the rest is the copy,
// as hostile as any file a user leaves beside a container. The judgement
// must leave the container as it was, give texture bytes only with a
// verdict that writes them back, and those bytes must lie inside the
// container; put there, they must convert again into a file that holds
// the copy's blocks (a DDS) or pixels (a bitmap), as the verdict promises.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"
#include "image/bitmap_reader.h"
#include "names/byte_order.h"
#include "texture/convert_texture.h"
#include "texture/texture_write_back.h"

namespace {

std::shared_ptr<std::uint8_t[]> block_of(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[std::max<std::size_t>(size, 1)]);
  std::memcpy(block.get(), data, size);
  return block;
}

std::vector<std::uint8_t> bytes_of(const texture_file& file) {
  std::vector<std::uint8_t> out;
  for (const file_part& part : file.parts)
    out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::set_up_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t length = std::min<std::size_t>(load_le32(data), size - 4);
  if (length > (1u << 22)) return 0;
  std::shared_ptr<std::uint8_t[]> container = block_of(data + 4, length);
  std::memcpy(container.get(), "PHYR", std::min<std::size_t>(length, 4));
  const std::vector<std::uint8_t> before(container.get(), container.get() + length);
  const std::size_t copy_size = size - 4 - length;
  std::shared_ptr<std::uint8_t[]> copy = block_of(data + 4 + length, copy_size);

  const texture_write_back back = write_texture_back(container, static_cast<std::uint32_t>(length),
                                                     "tex/rock.phyre", {copy.get(), copy_size});
  if (!std::equal(before.begin(), before.end(), container.get())) {
    fuzz_sandbox::broken("the judgement changed the container's bytes");
  }
  if (back.verdict != write_back_verdict::written_back) {
    if (!back.texture.empty()) fuzz_sandbox::broken("texture bytes without a write-back");
    if (back.verdict == write_back_verdict::refused && (back.what.empty() || back.holds.empty())) {
      fuzz_sandbox::broken("a refusal that says nothing");
    }
    return 0;
  }
  if (back.offset > length || back.texture.size() > length - back.offset) {
    fuzz_sandbox::broken("texture bytes beyond the container");
  }
  std::vector<std::uint8_t> now = before;
  std::copy(back.texture.begin(), back.texture.end(), now.begin() + back.offset);
  const texture_file again = convert_texture(
      block_of(now.data(), now.size()), static_cast<std::uint32_t>(now.size()), "tex/rock.phyre");
  const std::vector<std::uint8_t> file = bytes_of(again);
  if (back.copy_path.size() > 4 &&
      back.copy_path.compare(back.copy_path.size() - 4, 4, ".dds") == 0) {
    // The copy's blocks are the file's, behind dunmarrow's header.
    if (file.size() < 128 || copy_size < file.size() - 128 ||
        !std::equal(file.begin() + 128, file.end(),
                    copy.get() + (copy_size - (file.size() - 128)))) {
      fuzz_sandbox::broken("the DDS written back does not convert into the copy's blocks");
    }
  } else {
    const bitmap_picture theirs = read_bitmap_bytes({copy.get(), copy_size}, 0, "copy");
    const bitmap_picture ours = read_bitmap_bytes({file.data(), file.size()}, 0, "again");
    if (theirs.byte_size != ours.byte_size || theirs.width != ours.width ||
        theirs.height != ours.height ||
        !std::equal(ours.pixels.get(), ours.pixels.get() + ours.byte_size, theirs.pixels.get())) {
      fuzz_sandbox::broken("the bitmap written back does not convert into the copy's pixels");
    }
  }
  return 0;
}
