#pragma once
// The name a converted texture is written under.

#include <string>
#include <string_view>

// The stored name with every ".phyre" removed (searching on from where each
// removed one began, so one that only forms through a removal stays) and
// then its last extension stripped. "tex/rock.phyre" gives "tex/rock".
std::string texture_base_name(std::string_view stored_name);
