#pragma once
// The codecs the program brings with it, registered in one place.

// Registers read_bitmap, then write_bitmap, then compose_bitmap (the core
// that write_bitmap wraps, for callers that write the file themselves)
// under the type name "bitmap".
// Called once at start-up, before anything reads or writes an image.
void register_bitmap_codecs();
