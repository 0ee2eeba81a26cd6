#pragma once
// Bitmaps of 24 and 32 bits through the bitmap reader: 24 bits are blue,
// green, red with no alpha; 32 bits without masks are blue, green, red,
// alpha, as the unpacker writes them; with bit masks (BI_BITFIELDS, in the
// 40-byte info header's tail or in a V4/V5 header) each channel is where
// its mask says, and an alpha mask of 0 (an "RGBX" export) means no alpha.
// Other depths, compressed bitmaps and masks that are not whole bytes are
// refused.

#include "files/composed_file.h"
#include "picture/picture_record.h"

// file begins with "BM".
picture_header read_bitmap_picture_header(byte_span file);
// header came from read_bitmap_picture_header(file) without a refusal.
editor_picture read_bitmap_picture(byte_span file, const picture_header& header);
