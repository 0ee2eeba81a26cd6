#include "image/codec_registry.h"

#include <map>

#include "util/path_names.h"
#include "util/run_report.h"

namespace {

// Readers come first, as start-up registers them first. std::string orders
// its bytes as unsigned values, which is plain byte-wise order.
struct codec_registry {
  std::map<std::string, image_reader_fn> image_readers;
  std::map<std::string, image_writer_fn> image_writers;
};

// Created on first use, whichever static initialiser or call comes first,
// and never destroyed, so it cannot vanish under a late user at exit.
codec_registry& registry() {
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

std::string image_type_for_path(const std::string& path) {
  const std::string extension = lower_case(extension_of(path));
  if (extension == ".bmp") return "bitmap";
  if (extension == ".png") return "png";
  return "unknown";
}

void write_image(const image& picture, const std::string& path) {
  const std::string type_name = image_type_for_path(path);
  const image_writer_fn writer = find_image_writer(type_name);
  if (writer == nullptr) {
    end_run("%s: no image writer for filetype [%s]\n", path.c_str(), type_name.c_str());
  }
  writer(path, picture.pixels, picture.byte_size, picture.width, picture.height,
         picture.bytes_per_pixel, picture.palette_count, picture.palette, 0);
}

std::vector<std::string> image_reader_types() { return names_of(registry().image_readers); }

std::vector<std::string> image_writer_types() { return names_of(registry().image_writers); }

image_writer_fn find_image_writer(const std::string& type_name) {
  const auto& writers = registry().image_writers;
  const auto found = writers.find(type_name);
  return found != writers.end() ? found->second : nullptr;
}

void forget_image_writer(const std::string& type_name) {
  registry().image_writers.erase(type_name);
}
