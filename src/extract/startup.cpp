// Everything the program sets up before main runs lives in this one file, so
// that the order is the order of the definitions below and cannot depend on
// link or file order: the crash filter first, then the console, then the
// bitmap reader, then the bitmap writer.

#include "image/bitmap_reader.h"
#include "image/bitmap_writer.h"
#include "image/codec_registry.h"
#include "util/console.h"
#include "util/crash_report.h"

namespace {

// First, so that a fault in anything set up after it is reported too.
const bool crash_filter_installed = (install_crash_filter(), true);

// Before anything prints: every message leaves byte for byte as written.
const bool console_byte_exact = (use_byte_exact_console(), true);

// The reader's registration creates the registry; the writer joins it.
const bool bitmap_reader_registered = register_image_reader("bitmap", read_bitmap);
const bool bitmap_writer_registered = register_image_writer("bitmap", write_bitmap);

}  // namespace
