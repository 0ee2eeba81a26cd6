#pragma once
// Names as they go into the lines the programs print.

#include <string>
#include <string_view>

// The name with each control byte (0x00 to 0x1F, and 0x7F) written as C
// writes it in a string, so that a name can neither break a line nor
// drive the terminal: "\n", "\r" and "\t" for those three, three octal
// digits ("\033") for the others. Every other byte, a backslash and
// Shift-JIS included, is kept as it is. errno is left as it was, so that
// the name can stand beside strerror(errno) among one call's arguments.
std::string printable_name(std::string_view name);
