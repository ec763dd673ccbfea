#pragma once

#include <string>

namespace motion {

// Whether the paths `a` and `b` (UTF-8) name one file, as the platform decides: the same file where
// both exist (links and other spellings included); otherwise the same full name once "." and ".."
// are resolved, compared case-blind on Windows, whose file names are, and exactly elsewhere.
bool same_file(const std::string& a, const std::string& b);

}  // namespace motion
