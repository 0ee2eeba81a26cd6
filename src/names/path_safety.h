#pragma once
// The one decision on whether a name taken from an archive may be written.

#include <string_view>

// True when the path, up to its first NUL byte, stays inside the current
// folder: it is not absolute (no leading slash or backslash, no drive letter
// and colon) and no component, split on slashes and backslashes alike, is ".."
// or names a device of the platform (names_a_device).
bool path_stays_inside(std::string_view path);

// True when the platform opens this one path component as a device, not as a
// file in the folder: never on POSIX; on Windows CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$ and CONOUT$, in any case, alone or followed by
// spaces, an extension or a colon ("nul.txt", "Com1:x"). Platform files.
bool names_a_device(std::string_view component);
