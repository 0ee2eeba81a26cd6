#include "picture/picture_write_back.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "picture/dxt_decode.h"
#include "picture/dxt_encode.h"
#include "picture/editor_picture.h"
#include "run_end/run_report.h"

namespace {

picture_back refuse(picture_back out, std::string what, std::string holds) {
  out.result.verdict = write_back_verdict::refused;
  out.result.what = std::move(what);
  out.result.holds = std::move(holds);
  out.result.texture.clear();
  return out;
}

// The first bytes of the picture files people save: a file that begins with
// none of them is no picture at all, as a .dds that is no DDS file was.
bool begins_like_a_picture(byte_span file) {
  const auto begins = [&](const char* magic, std::size_t size) {
    return file.size() >= size && std::memcmp(file.data(), magic, size) == 0;
  };
  const bool webp =
      begins("RIFF", 4) && file.size() >= 12 && std::memcmp(file.data() + 8, "WEBP", 4) == 0;
  return begins("\x89PNG", 4) || begins("BM", 2) || begins("DDS ", 4) ||
         begins("\xFF\xD8\xFF", 3) || begins("GIF8", 4) || begins("8BPS", 4) ||
         begins("II*\0", 4) || begins("MM\0*", 4) || begins("qoif", 4) || webp;
}

bool same_format(dxt_format blocks, texture_kind kind) {
  return (blocks == dxt_format::dxt1 && kind == texture_kind::dxt1) ||
         (blocks == dxt_format::dxt5 && kind == texture_kind::dxt5);
}

dxt_format format_of(texture_kind kind) {
  return kind == texture_kind::dxt5 ? dxt_format::dxt5 : dxt_format::dxt1;
}

bool all_opaque(const std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return false;
  }
  return true;
}

// Rows top-down R, G, B, A and the .bmp's B, G, R, A bottom row first, one
// into the other (the same walk both ways).
std::vector<std::uint8_t> flip_and_swap(const std::vector<std::uint8_t>& pixels,
                                        std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(pixels.size());
  const std::size_t row = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels.data() + std::size_t{y} * row;
    std::uint8_t* to = out.data() + std::size_t{height - 1 - y} * row;
    for (std::size_t x = 0; x < row; x += 4) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
      to[x + 3] = from[x + 3];
    }
  }
  return out;
}

std::string sides(std::uint32_t width, std::uint32_t height) {
  return format_line("%u x %u", width, height);
}

// A written-back texture that changes none of the container's bytes is
// the same texture.
picture_back settle(picture_back out, const container_texture& texture) {
  if (out.result.verdict == write_back_verdict::written_back && !out.result.texture.empty() &&
      out.result.texture.size() == texture.bytes.size() &&
      std::memcmp(out.result.texture.data(), texture.bytes.data(), texture.bytes.size()) == 0) {
    out.result.verdict = write_back_verdict::same;
    out.result.texture.clear();
  }
  return out;
}

}  // namespace

picture_back write_picture_back(const shared_block& data, std::uint32_t length,
                                const std::string& stored_name, byte_span copy, bool opaque,
                                bool encode) {
  picture_back out;
  out.result = write_texture_back(data, length, stored_name, copy);
  const texture_write_back as_it_stands = out.result;
  const write_back_verdict exact = as_it_stands.verdict;
  if (exact == write_back_verdict::no_copy || exact == write_back_verdict::same) return out;
  const std::optional<container_texture> found = find_container_texture(data, length, stored_name);
  if (!found) return out;
  const container_texture& texture = *found;
  const std::string kind = out.result.kind;
  const bool dxt = texture.info.kind != texture_kind::argb8;
  out.result.verdict = write_back_verdict::written_back;
  out.result.what.clear();
  out.result.holds.clear();
  out.result.texture.clear();
  out.result.offset = texture.offset;

  const picture_header header = read_picture_header(copy);
  const std::uint32_t width = texture.info.width;
  const std::uint32_t height = texture.info.height;
  // Another size says more than the damage it makes the file seem to have.
  const bool sized = header.width != 0 || header.height != 0;
  if (sized && (header.width != width || header.height != height)) {
    out.other_size = true;
    return refuse(std::move(out), sides(header.width, header.height) + " pixels",
                  sides(width, height));
  }
  if (!header.refusal.empty()) {
    if (!begins_like_a_picture(copy)) {
      out.result.verdict = write_back_verdict::not_a_copy;
      return out;
    }
    return refuse(std::move(out), header.refusal, kind);
  }
  // A DDS of the container's own blocks, one level, goes back as it stands.
  if (dxt && exact == write_back_verdict::written_back) {
    out.result = as_it_stands;
    return settle(std::move(out), texture);
  }
  if (header.width != width || header.height != height) {
    out.other_size = true;
    return refuse(std::move(out), sides(header.width, header.height) + " pixels",
                  sides(width, height));
  }
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
  out.largest_level = header.levels > 1;
  if (dxt && header.blocks != dxt_format::none && same_format(header.blocks, texture.info.kind)) {
    out.memory = header.decoded_bytes;
    const editor_picture picture = read_picture(copy, header);
    if (!picture.header.refusal.empty()) {
      return refuse(std::move(out), picture.header.refusal, kind);
    }
    if (picture.blocks.size() != texture.bytes.size()) {
      return refuse(std::move(out), format_line("%zu bytes of block data", picture.blocks.size()),
                    format_line("%zu", texture.bytes.size()));
    }
    out.result.texture = picture.blocks;
    return settle(std::move(out), texture);
  }
  if (dxt && texture.bytes.size() != dxt_level_size(format_of(texture.info.kind), width, height)) {
    // Blocks cut short, or more than one level: nothing to encode into.
    return refuse(
        std::move(out), header.kind,
        format_line("%zu bytes of block data, not the %llu of one level", texture.bytes.size(),
                    static_cast<unsigned long long>(
                        dxt_level_size(format_of(texture.info.kind), width, height))));
  }
  // The picture, the container's own decoded and what goes back.
  out.memory = header.decoded_bytes + 2 * pixel_bytes + texture.bytes.size();
  // Deciding alone, the pixels are left to the workers that encode them,
  // unless the PS3 order leaves some pixel unplaced, which may refuse it.
  if (!encode && (dxt || argb8_every_pixel_placed(texture))) return out;
  editor_picture picture = read_picture(copy, header);
  if (!picture.header.refusal.empty()) {
    return refuse(std::move(out), picture.header.refusal, kind);
  }
  std::vector<std::uint8_t>& rgba = picture.rgba;
  if (rgba.size() != pixel_bytes) return refuse(std::move(out), header.kind, sides(width, height));
  const std::vector<std::uint8_t> held =
      dxt ? decode_dxt(format_of(texture.info.kind), width, height, texture.bytes.data())
          : flip_and_swap(argb8_copy_pixels(texture), width, height);
  // An editor that dropped the alpha, or never had any to give, leaves the
  // container's: a painter who wants it opaque says so.
  // DXT1's one-bit transparency shows in the pixels, where there is any.
  const bool gives_alpha = header.has_alpha || header.blocks == dxt_format::dxt1;
  const bool alpha_of_container = !opaque && (!gives_alpha || all_opaque(rgba));
  if (alpha_of_container) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = held[i];
    out.kept_alpha = !all_opaque(held);
  }
  if (dxt) {
    dxt_encoding encoding =
        encode_changed_blocks(texture.info.kind, texture.bytes, held, rgba, width, height, encode);
    if (encoding.changed_blocks == 0) {
      out.result.verdict = write_back_verdict::same;
      out.hidden_edit = alpha_of_container && encoding.hidden_pixels > 0;
      return out;
    }
    out.encoded = true;
    out.result.texture = std::move(encoding.blocks);
    return out;
  }
  texture_write_back back = argb8_pixels_back(texture, flip_and_swap(rgba, width, height));
  back.kind = kind;
  back.copy_path = out.result.copy_path;
  out.result = std::move(back);
  return settle(std::move(out), texture);
}
