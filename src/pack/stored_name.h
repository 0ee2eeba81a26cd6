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

// Whether a PATH given on the command line is absolute: it begins with a
// separator or, on Windows, with a drive letter and a colon.
bool is_absolute_argument(std::string_view path);

// What an absolute PATH (its separators already '/') names below the
// current folder, decided through the file system rather than by its
// spelling: the current folder and the PATH's folder (all of it but its last
// component, once trailing "/" and "/." are dropped; all of it when that
// component is "..") are taken by their real paths, links in them followed
// as the system follows them, and the last component is kept as itself, so
// that a link there is the link, as it is in a relative PATH. relative is
// the path below the current folder, "" for the folder itself. A PATH whose
// folder is outside but whose last component, a link, leads into the
// current folder names what the link leads to (a link to the current
// folder is the folder). Returns 0,
// or the errno of a folder that cannot be resolved, or -1 when the PATH
// lies outside the current folder ("/cwd-other" is not inside "/cwd").
int relative_to_current_folder(std::string_view path, std::string* relative);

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
