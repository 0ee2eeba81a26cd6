/*
 * Compresses whole buffers with zlib; the handle carries just the level, because compress2 sets up
 * and frees its own state on each call.
 */
#include "pack/zlib_compressor.h"

#include <new>

#include <zlib.h>

struct zlib_compressor {
  int level = default_pack_level;
};

void zlib_compressor_deleter::operator()(zlib_compressor* compressor) const { delete compressor; }

zlib_compressor_ptr open_zlib_compressor(int level) {
  zlib_compressor_ptr compressor(new zlib_compressor);
  compressor->level = level;
  return compressor;
}

std::size_t zlib_stream_bound(std::size_t size) { return compressBound(static_cast<uLong>(size)); }

std::size_t compress_to_zlib(zlib_compressor& compressor, const std::uint8_t* data,
                             std::size_t size, std::uint8_t* out) {
  // compress2 takes length as the room in out and overwrites it with the stream's size, so out
  // must hold zlib_stream_bound(size) bytes.
  uLongf length = static_cast<uLongf>(zlib_stream_bound(size));
  if (compress2(out, &length, data, static_cast<uLong>(size), compressor.level) != Z_OK) {
    throw std::bad_alloc();  // zlib fails here only for want of memory
  }
  return length;
}
