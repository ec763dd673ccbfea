#pragma once

#include <string>
#include <string_view>

namespace motion {

// `utf8` with its Latin, Greek and Cyrillic small letters made capitals, one letter for one
// (so "ß" stays); every other character, and bytes that are not UTF-8, as they are.
std::string upper_case_letters(std::string_view utf8);

}  // namespace motion
