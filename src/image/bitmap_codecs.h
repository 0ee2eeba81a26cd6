#pragma once
// The codecs the program brings with it, registered in one place.

// Registers read_bitmap and then write_bitmap under the type name "bitmap".
// Called once at start-up, before anything reads or writes an image.
void register_bitmap_codecs();
