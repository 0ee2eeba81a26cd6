#pragma once
// PNG through libspng: every colour type and bit depth, palettes, tRNS and
// interlacing, decoded to 8-bit RGBA (16 bits keep their high byte). The
// header read parses the chunks before the image data and nothing of it.

#include "files/composed_file.h"
#include "picture/picture_record.h"

// file begins with the PNG signature.
picture_header read_png_header(byte_span file);
// header came from read_png_header(file) without a refusal.
editor_picture read_png(byte_span file, const picture_header& header);
