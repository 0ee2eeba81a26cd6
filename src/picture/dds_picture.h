#pragma once
// DDS, legacy and extended (DX10) headers: DXT1, DXT3 and DXT5 blocks
// (BC1 to BC3, typeless and sRGB alike), and uncompressed pixels of 24 or
// 32 bits whose channels are whole bytes (A8R8G8B8, X8R8G8B8, A8B8G8R8,
// X8B8G8R8, R8G8B8, and the extended header's R8G8B8A8, B8G8R8A8 and
// B8G8R8X8). Of a mipmap chain the largest level is taken; every level must
// lie in the file. Cube maps, arrays, volumes and other formats are refused
// by name.

#include "files/composed_file.h"
#include "picture/picture_record.h"

// file begins with "DDS ".
picture_header read_dds_header(byte_span file);
// header came from read_dds_header(file) without a refusal.
editor_picture read_dds(byte_span file, const picture_header& header);
