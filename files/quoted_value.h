#pragma once

#include <string>
#include <string_view>

namespace motion {

// A value's text as a message shows it: in double quotes, with every control byte escaped (NUL as
// \0, tab as \t, line feed as \n, carriage return as \r, any other as \xHH), so that a value from
// a file can neither cut a message short at a NUL nor break it across lines. Other bytes,
// backslashes and non-ASCII text included, are shown as they are.
std::string quoted_value(std::string_view text);

}  // namespace motion
