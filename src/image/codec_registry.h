#pragma once
// Image readers and writers found by type name ("bitmap", "png", "unknown").
// Codecs register during start-up (src/archive/startup.cpp); the registry is
// created by the first registration or lookup and lives until the process
// ends. write_image picks the writer from the output path's extension.
//
// The program runs only the registrations: its textures reach the bitmap
// composer directly (texture/argb8_texture.cpp). write_image, compose_image
// and the type lists are the library's API, kept for its callers. "png" is a
// type name with no codec behind it: a ".png" path ends in the missing-
// writer line, as any unknown one does.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"

// Writes the picture to path and returns 0; a file that cannot be created,
// written or closed ends the run instead, so no failure is ever returned.
using image_writer_fn = std::int32_t (*)(const std::string& path, const std::uint8_t* pixels,
                                         std::uint32_t byte_size, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t bytes_per_pixel,
                                         std::uint32_t palette_count, const std::uint8_t* palette,
                                         std::uint32_t flags);

// Reads the picture at path into a new block (the caller releases it with
// delete[]); the result is the status of closing the file (0 when it closed
// cleanly). The reader's own failures end the run.
using image_reader_fn = std::int32_t (*)(const std::string& path, std::uint8_t** pixels,
                                         std::uint32_t* byte_size, std::uint32_t* width,
                                         std::uint32_t* height, std::uint32_t* bytes_per_pixel,
                                         std::uint32_t* stride, std::uint32_t flags,
                                         std::uint32_t* palette_count, std::uint8_t** palette);

// A picture composed as the bytes of its file, nothing opened: the parts the
// composer made itself are owned here, the caller's pixels only referenced.
struct image_file_bytes {
  std::string refusal;                        // not empty: the line that ends the run instead
  std::vector<std::uint8_t> head;             // headers and palette
  std::vector<std::uint8_t> rows;             // rows the composer built, or empty
  std::span<const std::uint8_t> caller_rows;  // or the caller's pixels, written as they stand
};

// Composes the file a writer of the same type would write to path, with the
// same arguments (see image_writer_fn).
using image_composer_fn = image_file_bytes (*)(const std::string& path, const std::uint8_t* pixels,
                                               std::uint32_t byte_size, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t bytes_per_pixel,
                                               std::uint32_t palette_count,
                                               const std::uint8_t* palette, std::uint32_t flags);

// Stores the reader under the type name, replacing an earlier one; true.
bool register_image_reader(const std::string& type_name, image_reader_fn reader);

// Stores the writer under the type name, replacing an earlier one; true.
bool register_image_writer(const std::string& type_name, image_writer_fn writer);

// Stores the composer under the type name, replacing an earlier one; true.
bool register_image_composer(const std::string& type_name, image_composer_fn composer);

// The type name write_image derives from path: "bitmap" for a ".bmp" file
// name, "png" for ".png" (letters in any case), "unknown" for anything else.
std::string image_type_for_path(const std::string& path);

// Writes the picture's pixels, byte_size, width, height, bytes_per_pixel,
// palette_count and palette to path with flags 0, through the writer of the
// path's type. Without one, ends the run with
// "%s: no image writer for filetype [%s]\n" before any file is opened.
void write_image(const image& picture, const std::string& path);

// What write_image would write for these pixels, composed by the composer
// of the path's type with flags 0; the pixels must outlive the result.
// Without a composer the result is only the refusal
// "%s: no image writer for filetype [%s]\n".
image_file_bytes compose_image(const std::string& path, const std::uint8_t* pixels,
                               std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                               std::uint32_t bytes_per_pixel);

// The type names that have a reader, and that have a writer, in byte order.
std::vector<std::string> image_reader_types();
std::vector<std::string> image_writer_types();
