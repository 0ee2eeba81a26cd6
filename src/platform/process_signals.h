#pragma once
// Signals that would end the process where a failed call should be reported.

// Makes a write beyond the process's file-size limit fail with EFBIG, which
// the output file reports like any other write error, instead of killing the
// process with SIGXFSZ before it can say which file was cut. Nothing to do
// where the platform has no such signal. Called once at start-up.
void ignore_file_size_signal();

// Makes a write to a pipe whose reader has gone fail with EPIPE instead of
// killing the process with SIGPIPE, so that a closed standard output (a
// `| head` that is done) cannot stop a run half-way without a word; the
// caller that wrote sees the failed write and decides what it means.
// Nothing to do where the platform has no such signal. Called once at
// start-up.
void ignore_pipe_signal();
