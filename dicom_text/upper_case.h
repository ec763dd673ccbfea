#pragma once

#include <string>
#include <string_view>

namespace motion {

// `utf8` with its Latin, Greek (not the polytonic letters of Greek Extended) and Cyrillic small
// letters made capitals by Unicode's full case mapping, so that "ß" becomes "SS" and "ﬁ" "FI";
// every other character, and bytes that are not UTF-8, as they are.
std::string upper_case_letters(std::string_view utf8);

}  // namespace motion
