#include "platform/process_signals.h"

// Windows has no file-size signal: a write past a limit already fails.
void ignore_file_size_signal() {}

// Nor a pipe signal: a write to a pipe without a reader fails.
void ignore_pipe_signal() {}
