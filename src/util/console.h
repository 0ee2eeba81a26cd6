#pragma once
// Standard output and standard error as the program uses them.

// Makes standard output and standard error pass bytes through unchanged, so
// that every message ends in a bare "\n" on every platform (the Windows
// runtime would otherwise write "\r\n" for it). Called once at start-up,
// before anything prints.
void use_byte_exact_console();
