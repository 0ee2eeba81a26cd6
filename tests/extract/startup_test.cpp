#include "extract/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/bitmap_codecs.h"
#include "image/bitmap_writer.h"
#include "image/codec_registry.h"
#include "util/console.h"
#include "util/crash_report.h"
#include "util/process_signals.h"

namespace {

// The steps are compared by the functions they call, so a step moved, lost,
// doubled or pointed at the wrong call fails here whatever it is named.
TEST(StartUp, RunsTheCrashFilterFirstAndTheCodecsLast) {
  using step_fn = void (*)();
  const step_fn expected[] = {
      install_crash_filter,     // first: a fault in any later step is reported too
      ignore_file_size_signal,  // a write past the file-size limit fails instead of killing
      use_byte_exact_console,   // before anything prints
      register_bitmap_codecs,   // the reader, then the writer
  };
  const auto steps = start_up_steps();
  ASSERT_EQ(steps.size(), std::size(expected));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    EXPECT_EQ(steps[i].run, expected[i]);
    EXPECT_NE(std::string(steps[i].what), "");
  }
}

TEST(StartUp, RegistersTheBitmapReaderWriterAndComposer) {
  forget_image_writer("bitmap");
  register_bitmap_codecs();
  EXPECT_EQ(find_image_writer("bitmap"), &write_bitmap);
  const std::vector<std::string> readers = image_reader_types();
  EXPECT_EQ(std::count(readers.begin(), readers.end(), "bitmap"), 1);
  // The composer the program writes its bitmaps through: a 1 x 1 picture
  // becomes headers and its 4 bytes, not the missing-writer line.
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  const image_file_bytes file = compose_image("x.bmp", pixel, 4, 1, 1, 4);
  EXPECT_EQ(file.refusal, "");
  EXPECT_EQ(file.head.size(), 54u);
  EXPECT_EQ(file.caller_rows.data(), pixel);
}

}  // namespace
