/*
 * Keeps the start-up calls in one constant table that start_up runs and start_up_steps exposes, so
 * the order listed is the order run. Steps return nothing, so the loop has no result to check.
 */
#include "archive/startup.h"

#include "image/bitmap_codecs.h"
#include "platform/console.h"
#include "platform/process_signals.h"
#include "run_end/crash_report.h"

namespace {

constexpr start_up_step steps[] = {
    {"crash filter", install_crash_filter},
    {"closed standard streams held", hold_closed_standard_streams},
    {"file-size signal ignored", ignore_file_size_signal},
    {"pipe signal ignored", ignore_pipe_signal},
    {"byte-exact console", use_byte_exact_console},
    {"bitmap reader and writer", register_bitmap_codecs},
};

}  // namespace

// The array has static storage, so the span stays valid after the call.
std::span<const start_up_step> start_up_steps() { return steps; }

void start_up() {
  for (const start_up_step& step : steps) step.run();
}
