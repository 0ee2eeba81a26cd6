#pragma once
// Everything the program sets up before it does anything else, in one fixed
// order.

#include <span>

// One thing done at start-up: what it is, in a few words, and the call that
// does it.
struct start_up_step {
  const char* what;
  void (*run)();
};

// The steps start_up runs, in the order it runs them: the crash filter first,
// so that a fault in any later step is reported too; then closed standard
// streams held, before anything is opened; then SIGXFSZ and SIGPIPE ignored;
// then the byte-exact console, before anything prints; then the bitmap
// reader and writer.
std::span<const start_up_step> start_up_steps();

// Runs every step of start_up_steps in order. The program and the crash
// probe call it first thing in main, once.
void start_up();
