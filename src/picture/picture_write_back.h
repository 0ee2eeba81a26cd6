#pragma once
// The way back from any picture an editor saves to a PHYR container's
// texture, in the container's own format: the same blocks as they stand,
// other pictures encoded into DXT blocks where they changed, pixels into
// ARGB8 in the container's order, and alpha kept where the picture has
// none to give. Opens and prints nothing.

#include <cstdint>
#include <string>

#include "files/composed_file.h"
#include "texture/texture_write_back.h"

struct picture_back {
  // The verdict as write_texture_back gives it: same also for a picture
  // whose pixels change none of the container's bytes (a save that
  // rewrote only its header), not_a_copy for a file that is no picture.
  texture_write_back result;
  bool encoded = false;        // pixels encoded into the container's DXT blocks
  bool largest_level = false;  // a DDS of mipmaps: its largest level taken
  bool kept_alpha = false;     // the container's alpha (not all opaque) kept
  bool other_size = false;     // refused: a picture of another width or height
  // same: the picture's colours differ only where the container is
  // transparent, its alpha being the container's (the editor gave none, or
  // made it opaque throughout): what was painted there cannot show, and
  // --opaque would take the picture's alpha instead.
  bool hidden_edit = false;
  std::uint64_t memory = 0;  // bytes held while putting it back, beyond copy and container
};

// Judges copy, a picture file at the container's copy name (or an export
// beside it), against the container (its stored name given, data of
// length bytes). The picture's size is checked before any pixel is
// decoded. A DDS of the container's DXT format gives its largest level's
// blocks as they stand; any other picture is decoded, and for DXT
// containers only the blocks whose pixels differ from the container's
// decoding by more than decoders do are encoded: an untouched export
// leaves the container as it is. Alpha comes from the container where the
// picture has none (a 24-bit bitmap, an RGBX bitmap, an RGB PNG), and where
// it is opaque throughout while the container's is not, unless opaque is
// set. encode false decides what can be decided before any pixel is
// decoded: a refusal by the picture's header or size, or by a pixel the
// PS3 order never places (the one case decoded), the same bytes, or
// written_back with no texture and no counts, which the pixels settle
// when encode is true (they may then be the same after all).
picture_back write_picture_back(const shared_block& data, std::uint32_t length,
                                const std::string& stored_name, byte_span copy, bool opaque,
                                bool encode);
