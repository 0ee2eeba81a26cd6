#pragma once
// Extension and file-name handling on byte strings that may hold Shift-JIS.
// A slash and a backslash both separate directories. file_name_part and
// lower_case step over two-byte characters (a lead byte in 0x81-0x9F or
// 0xE0-0xEF and the byte after it); strip_extension and the dot searches look
// at single bytes only. Each returns a new string and never fails.

#include <string>
#include <string_view>

// True for the two bytes that separate directories: a slash and a backslash.
bool is_separator(char c);

// The path without its last extension (the last dot and what follows), when
// that dot lies after the last separator; otherwise the whole path.
std::string strip_extension(std::string_view path);

// The bytes after the last separator, or the whole path when it has none.
std::string file_name_part(std::string_view path);

// The file-name part's last dot and everything after it, or "" without a dot.
std::string extension_of(std::string_view path);

// A copy with 'A'-'Z' lowered, leaving two-byte characters as they are.
std::string lower_case(std::string_view text);
