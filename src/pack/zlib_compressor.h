#pragma once
// Compressing one entry's data into a zlib stream, as dunmarrow inflates
// it. With libdeflate on Linux (compress_libdeflate.cpp), with zlib alone
// where the build goes without it (compress_zlibonly.cpp). Either way the
// stream depends only on the data and the level, never on the thread or
// the run, so the same files always give the same archive from one build.

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int default_pack_level = 6;
constexpr int max_pack_level = 9;

struct zlib_compressor;

struct zlib_compressor_deleter {
  void operator()(zlib_compressor* compressor) const;
};
using zlib_compressor_ptr = std::unique_ptr<zlib_compressor, zlib_compressor_deleter>;

// A compressor for one thread at a time, at a zlib level from 0 (stored
// blocks) to 9.
zlib_compressor_ptr open_zlib_compressor(int level);

// The most bytes the stream of size bytes of data can take.
std::size_t zlib_stream_bound(std::size_t size);

// Writes the zlib stream of the size bytes at data into out, which holds
// zlib_stream_bound(size) bytes, and returns its length.
std::size_t compress_to_zlib(zlib_compressor& compressor, const std::uint8_t* data,
                             std::size_t size, std::uint8_t* out);
