/*
 * Keeps one process-wide table of codec functions by type name and dispatches pictures through it.
 * Registration fills three separate maps; write_image and compose_image derive a type name from
 * the path's extension and look it up in the writers or the composers. When nothing is found,
 * write_image ends the run, while compose_image returns the same line as a refusal.
 */
#include "image/codec_registry.h"

#include <map>

#include "image/codec_registry_test_hooks.h"
#include "image/library_run_end.h"
#include "names/path_names.h"
#include "names/printable_name.h"

namespace {

// std::string orders its bytes as unsigned values, so each map lists its
// type names in plain byte-wise order.
struct codec_registry {
  // The maps are independent: a type with a writer but no composer works in write_image and is
  // refused by compose_image.
  std::map<std::string, image_reader_fn> image_readers;
  std::map<std::string, image_writer_fn> image_writers;
  std::map<std::string, image_composer_fn> image_composers;
};

// Created on first use, whichever static initialiser or call comes first,
// and never destroyed, so it cannot vanish under a late user at exit.
codec_registry& registry() {
  // Concurrent first calls still create a single registry, but the maps take no lock, so
  // registrations must not overlap with lookups from other threads.
  static codec_registry* const the_registry = new codec_registry;
  return *the_registry;
}

template <typename map_type>
std::vector<std::string> names_of(const map_type& codecs) {
  std::vector<std::string> names;
  names.reserve(codecs.size());
  for (const auto& entry : codecs) names.push_back(entry.first);
  return names;
}

}  // namespace

bool register_image_reader(const std::string& type_name, image_reader_fn reader) {
  registry().image_readers[type_name] = reader;
  return true;
}

bool register_image_writer(const std::string& type_name, image_writer_fn writer) {
  registry().image_writers[type_name] = writer;
  return true;
}

bool register_image_composer(const std::string& type_name, image_composer_fn composer) {
  // compose_image checks only that an entry exists before it calls it, so a null composer must not
  // be stored.
  registry().image_composers[type_name] = composer;
  return true;
}

std::string image_type_for_path(const std::string& path) {
  // Lower-casing first lets "A.BMP" match ".bmp".
  const std::string extension = lower_case(extension_of(path));
  if (extension == ".bmp") return "bitmap";
  if (extension == ".png") return "png";
  // An ordinary key: a writer registered as "unknown" would receive every path with another
  // extension.
  return "unknown";
}

void write_image(const image& picture, const std::string& path) {
  const std::string type_name = image_type_for_path(path);
  const image_writer_fn writer = find_image_writer(type_name);
  // The call below relies on end_run not returning, since writer is null here.
  if (writer == nullptr) {
    end_run("%s: no image writer for filetype [%s]\n", printable_name(path).c_str(),
            type_name.c_str());
  }
  writer(path, picture.pixels, picture.byte_size, picture.width, picture.height,
         picture.bytes_per_pixel, picture.palette_count, picture.palette, 0);
}

image_file_bytes compose_image(const std::string& path, const std::uint8_t* pixels,
                               std::uint32_t byte_size, std::uint32_t width, std::uint32_t height,
                               std::uint32_t bytes_per_pixel) {
  const std::string type_name = image_type_for_path(path);
  const auto& composers = registry().image_composers;
  const auto found = composers.find(type_name);
  if (found == composers.end()) {
    image_file_bytes refused;
    refused.refusal = format_line("%s: no image writer for filetype [%s]\n",
                                  printable_name(path).c_str(), type_name.c_str());
    return refused;
  }
  // Count 0 with a null palette makes compose_bitmap give 1-byte pixels the full 256-entry grey
  // ramp.
  return found->second(path, pixels, byte_size, width, height, bytes_per_pixel, 0, nullptr, 0);
}

std::vector<std::string> image_reader_types() { return names_of(registry().image_readers); }

std::vector<std::string> image_writer_types() { return names_of(registry().image_writers); }

image_writer_fn find_image_writer(const std::string& type_name) {
  const auto& writers = registry().image_writers;
  // Indexing with [] would insert the missing name, and image_writer_types would then list it.
  const auto found = writers.find(type_name);
  return found != writers.end() ? found->second : nullptr;
}

void forget_image_writer(const std::string& type_name) {
  // Removes the writer alone; a reader or composer of that type stays. An unregistered name
  // changes nothing.
  registry().image_writers.erase(type_name);
}
