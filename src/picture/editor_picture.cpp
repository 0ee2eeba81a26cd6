/*
 * Tells a picture's kind by its leading bytes and hands the file to the PNG, bitmap or DDS reader,
 * first for the header and later for the pixels. Nothing is remembered between the two calls: the
 * second looks at the bytes again, so it needs the same file along with the header the first
 * returned. A file of no readable kind gets a refusal worded from its signature.
 */
#include "picture/editor_picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "picture/bitmap_picture.h"
#include "picture/dds_picture.h"
#include "picture/png_picture.h"

namespace {

enum class picture_kind { png, bitmap, dds, other };

bool starts_with(byte_span file, const char* signature, std::size_t size) {
  // The size test comes first so that memcmp never reads past a short file. The length is passed
  // in because some signatures hold a zero byte, where strlen would stop.
  return file.size() >= size && std::memcmp(file.data(), signature, size) == 0;
}

picture_kind kind_of(byte_span file) {
  if (starts_with(file, "\x89PNG\r\n\x1a\n", 8)) return picture_kind::png;
  if (starts_with(file, "BM", 2)) return picture_kind::bitmap;
  if (starts_with(file, "DDS ", 4)) return picture_kind::dds;
  return picture_kind::other;
}

// The words for a file that is none of the three, by its own signature.
std::string what_else(byte_span file) {
  if (starts_with(file, "\xFF\xD8\xFF", 3)) return "a JPEG";
  if (starts_with(file, "8BPS", 4)) return "a PSD";
  if (starts_with(file, "GIF87a", 6) || starts_with(file, "GIF89a", 6)) return "a GIF";
  if (starts_with(file, "II*\0", 4) || starts_with(file, "MM\0*", 4)) return "a TIFF";
  // Bytes 4 to 7 of a RIFF file hold its length, which varies, so only the two tags around them
  // are compared; the second ends at byte 12.
  if (starts_with(file, "RIFF", 4) && file.size() >= 12 &&
      std::memcmp(file.data() + 8, "WEBP", 4) == 0)
    return "a WebP";
  return "not a picture";
}

}  // namespace

namespace {

picture_header header_of(byte_span file) {
  switch (kind_of(file)) {
    case picture_kind::png:
      return read_png_header(file);
    case picture_kind::bitmap:
      return read_bitmap_picture_header(file);
    case picture_kind::dds:
      return read_dds_header(file);
    case picture_kind::other:
      break;
  }
  picture_header header;
  header.refusal = what_else(file);
  return header;
}

}  // namespace

picture_header read_picture_header(byte_span file) {
  picture_header header = header_of(file);
  // A refused picture is its refusal alone: no size, kind or memory that a
  // caller could take for a picture's.
  if (header.refusal.empty()) return header;
  picture_header refused;
  refused.refusal = std::move(header.refusal);
  return refused;
}

editor_picture read_picture(byte_span file, const picture_header& header) {
  // A refused header comes back as it is, with blocks and rgba empty and no reader called.
  if (!header.refusal.empty()) return editor_picture{header, {}, {}};
  switch (kind_of(file)) {
    case picture_kind::png:
      return read_png(file, header);
    case picture_kind::bitmap:
      return read_bitmap_picture(file, header);
    case picture_kind::dds:
      return read_dds(file, header);
    case picture_kind::other:
      break;
  }
  // Reached when the header carries no refusal but the bytes match no readable kind, as when
  // header and file do not belong together.
  editor_picture picture{header, {}, {}};
  picture.header.refusal = what_else(file);
  return picture;
}
