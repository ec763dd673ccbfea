#pragma once

#include <string_view>

namespace motion {

// The host platform's text line ending; the text file is written in binary mode with it.
#ifdef _WIN32
inline constexpr std::string_view line_ending = "\r\n";
#else
inline constexpr std::string_view line_ending = "\n";
#endif

}  // namespace motion
