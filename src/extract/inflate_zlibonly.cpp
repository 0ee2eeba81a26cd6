// Builds without the fast inflater (the Windows cross build): every stream
// goes to zlib.
#include "extract/inflate_fast_path.h"

struct fast_path_walk {};

void fast_path_walk_deleter::operator()(fast_path_walk* walk) const { delete walk; }

bool walk_confirms(fast_path_walk&) { return false; }

bool inflate_complete_stream_fast(const std::uint8_t*, std::uint32_t, std::uint8_t*,
                                  std::uint32_t*, pending_walk*, bool) {
  return false;
}
