#pragma once
// The names a plain pack stores: the paths as given, relative, with '/'
// between folders.

#include <string>
#include <string_view>

// The stored name of a path given on the command line (its separators
// already '/'): the components in order, joined by '/', with empty and "."
// components dropped, so "./a//b/" gives "a/b" and "." gives "" (the
// current folder itself). False when the unpack would refuse to write the
// path (path_stays_inside): absolute, or with a ".." component.
bool stored_name_of_argument(std::string_view path, std::string* name);

// The stored name of an item found in the folder stored as folder: "name"
// under the current folder (""), else "folder/name".
std::string stored_name_below(std::string_view folder, std::string_view name);

// The part of a stored name the file system sees: up to its first NUL.
std::string name_before_nul(const std::string& name);

// The file an unpack writes for a name, as the walk names it: up to its
// first NUL, "./x", "a//b" and "a/./c" are the files "x", "a/b" and "a/c"
// (on Windows a backslash separates folders too). A name the unpack
// refuses keeps its spelling.
std::string written_file(const std::string& name);
