#include "archive/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/bitmap_codecs.h"
#include "image/bitmap_writer.h"
#include "image/codec_registry.h"
#include "image/codec_registry_test_hooks.h"
#include "util/console.h"
#include "util/crash_report.h"
#include "util/process_signals.h"

namespace {

// What the order must hold: the crash filter comes first, so that a fault
// in any later step is reported too, and every other step runs exactly
// once. The steps are compared by the functions they call, so a step lost,
// doubled or pointed at the wrong call fails here whatever it is named.
TEST(StartUp, RunsTheCrashFilterFirstAndEveryStepOnce) {
  using step_fn = void (*)();
  const auto steps = start_up_steps();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].run, install_crash_filter);
  for (step_fn wanted : {hold_closed_standard_streams, ignore_file_size_signal, ignore_pipe_signal,
                         use_byte_exact_console, register_bitmap_codecs}) {
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [&](const start_up_step& step) { return step.run == wanted; }),
              1);
  }
  for (const start_up_step& step : steps) EXPECT_NE(std::string(step.what), "");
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
