#pragma once
// src/platform: the system's calls, one header each, a _posix and a _win32 file beside it.

// Standard output and standard error as the program uses them.

// Makes standard output and standard error pass bytes through unchanged, so
// that every message ends in a bare "\n" on every platform (the Windows
// runtime would otherwise write "\r\n" for it). Called once at start-up,
// before anything prints.
void use_byte_exact_console();

// Gives standard input, output and error that the program was started
// without (closed, `>&-`) a descriptor of their own that takes no bytes:
// writing to it fails as writing to a closed one does, and no file the run
// opens can take its number, which would put the run's messages into an
// entry's file. Called once at start-up, before anything is opened.
void hold_closed_standard_streams();
