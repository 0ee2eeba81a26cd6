#pragma once
// Looks into the codec registry for the tests: the program never calls
// these. Defined in codec_registry.cpp, beside the registry they reach.

#include <string>

#include "image/codec_registry.h"

// The writer stored under the type name, or null.
image_writer_fn find_image_writer(const std::string& type_name);

// Removes the writer of the type name, if any; lets a test put back what it
// replaced.
void forget_image_writer(const std::string& type_name);
