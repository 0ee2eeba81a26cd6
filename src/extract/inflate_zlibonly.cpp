// Builds without the fast inflater (the Windows cross build): every stream
// goes to zlib.
#include "extract/inflate_fast_path.h"

bool inflate_complete_stream_fast(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t,
                                  std::uint32_t*) {
  return false;
}
