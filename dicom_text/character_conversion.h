#pragma once

#include <string>
#include <string_view>

#include "dicom_text/dicom_character_sets.h"

namespace motion::detail {

// Appends `encoded`, whole characters of `set` in the form its converter takes (see
// character_set), to `utf8` as UTF-8. Returns false and leaves `utf8` as it was if any of them
// cannot be converted. glibc's iconv on Linux, MultiByteToWideChar on Windows.
bool append_converted(const character_set& set, std::string_view encoded, std::string& utf8);

// Appends the code point `code_point` (at most U+10FFFF, no surrogate) to `utf8`.
void append_code_point(char32_t code_point, std::string& utf8);

}  // namespace motion::detail
