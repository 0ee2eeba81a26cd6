#include "pack/zlib_compressor.h"

#include <new>

#include <libdeflate.h>

// libdeflate compresses a whole buffer in one call, several times faster
// than zlib at the same level, into streams as small or smaller; zlib
// inflates them like its own.
struct zlib_compressor {
  libdeflate_compressor* deflater = nullptr;
};

void zlib_compressor_deleter::operator()(zlib_compressor* compressor) const {
  if (compressor->deflater != nullptr) libdeflate_free_compressor(compressor->deflater);
  delete compressor;
}

zlib_compressor_ptr open_zlib_compressor(int level) {
  zlib_compressor_ptr compressor(new zlib_compressor);
  compressor->deflater = libdeflate_alloc_compressor(level);
  if (compressor->deflater == nullptr) throw std::bad_alloc();
  return compressor;
}

std::size_t zlib_stream_bound(std::size_t size) {
  return libdeflate_zlib_compress_bound(nullptr, size);
}

std::size_t compress_to_zlib(zlib_compressor& compressor, const std::uint8_t* data,
                             std::size_t size, std::uint8_t* out) {
  return libdeflate_zlib_compress(compressor.deflater, data, size, out, zlib_stream_bound(size));
}
