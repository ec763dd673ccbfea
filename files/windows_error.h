#pragma once

#ifdef _WIN32
#include <system_error>

namespace motion {

// Windows' own error codes (GetLastError and the like). Their messages are the system's text, in
// the user's language, as UTF-8 like every text of the tool; the C++ runtime's system_category
// gives them in the ANSI code page, which garbles letters beyond ASCII.
const std::error_category& windows_error_category();

}  // namespace motion
#endif
