#pragma once
// The fast inflater in front of zlib. It only ever reports success: a stream
// it cannot inflate completely into the block is left to zlib, which then
// gives the result (and its warning) exactly as it would alone.

#include <cstdint>
#include <memory>

// The check that a stream the fast inflater read is one zlib reads alike,
// when it is still running after inflate_complete_stream_fast returns. It
// reads the input, which must outlive it; destroying it waits for it.
struct fast_path_walk;
struct fast_path_walk_deleter {
  void operator()(fast_path_walk* walk) const;
};
using pending_walk = std::unique_ptr<fast_path_walk, fast_path_walk_deleter>;

// True when the stream in input was inflated completely into output
// (max_inflated_size bytes) and zlib's one-call inflate would give the same
// bytes and the outcome complete; *output_length is then its length.
// False: nothing is promised about output, and zlib must be asked.
// Given `later`, it may return true while the check is still running and
// leave it there: the answer is then only final once walk_confirms agrees.
// With walk_on_thread false no thread is started, for a caller whose other
// cores are busy already: a check that would have run beside is left
// pending all the same and runs in walk_confirms, on the caller's thread,
// so that the caller meets the same answers at the same steps.
bool inflate_complete_stream_fast(const std::uint8_t* input, std::uint32_t input_length,
                                  std::uint8_t* output, std::uint32_t* output_length,
                                  pending_walk* later = nullptr, bool walk_on_thread = true);

// Waits for the check; true when zlib would give the same bytes and the
// outcome complete, false when zlib must be asked after all.
bool walk_confirms(fast_path_walk& walk);
