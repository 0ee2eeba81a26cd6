/*
 * Fills all three maps of the codec registry under the name image_type_for_path gives ".bmp"
 * paths.
 */
#include "image/bitmap_codecs.h"

#include "image/bitmap_reader.h"
#include "image/bitmap_writer.h"
#include "image/codec_registry.h"

void register_bitmap_codecs() {
  register_image_reader("bitmap", read_bitmap);
  register_image_writer("bitmap", write_bitmap);
  register_image_composer("bitmap", compose_bitmap);
}
