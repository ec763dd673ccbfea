#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <streambuf>

namespace motion {

// How the programs meet the console they were started in. On Windows a program started from
// Explorer gets a console of its own, which closes the moment the program ends; elsewhere these
// do nothing.

// Makes the console show the UTF-8 text the programs write to std::cout and std::cerr, such as a
// path outside the system's code page, as that text: it reaches a console as wide characters.
// The console's code page is left as it is: it belongs to the console, which outlives the program
// (a batch file that runs it goes on with the code page it had). Output that goes to a file or a
// pipe stays UTF-8 bytes.
void use_utf8_console();

// To be returned from main: `status` unchanged. A failing run in a console that no other program
// shares and that a person can see (started from Explorer) first waits for a key, at most
// `key_wait_limit`, so that the message can be read before the console closes with the program.
// Started from a console window or a script, or in a console nobody sees (a scheduled task), it
// does not wait.
int finish_console(int status);

// How long a failed run's console waits for a key: ample time to read a message, and a bound for a
// console that nobody looks at although it shows (a task started on a locked desktop), which
// would otherwise never end.
inline constexpr std::chrono::seconds key_wait_limit{60};

// What finish_console sees of its console.
struct console_view {
  unsigned processes = 0;       // programs attached to the console, this one included
  bool window_visible = false;  // the console has a window, and it shows
  bool input_is_console = false;
};

// The rule behind finish_console: wait only after a failure, only when the program is alone in
// its console, and only when a person can see the console and press a key in it.
bool waits_for_key_before_closing(int status, const console_view& console);

#ifdef _WIN32
// Waits until a key is pressed in the console whose input is `console_input`, or until `limit`
// has passed; says whether a key was pressed. Keys pressed before the wait do not count.
bool wait_for_key(void* console_input, std::chrono::milliseconds limit);

// Writes `count` wide characters to the console, as WriteConsoleW does: says whether the call
// succeeded and how many characters it wrote, which may be fewer than asked.
using console_write =
    std::function<bool(const wchar_t* text, unsigned long count, unsigned long& written)>;

// A stream buffer that writes UTF-8 text to the console `handle` as wide characters. Narrow
// writes reach a Windows console through the C runtime's conversions, which do not all honour
// the console's code page; wide ones always show the text.
std::unique_ptr<std::streambuf> make_console_writer(void* handle);

// The same, writing through `write` (a test's stand-in for the console).
std::unique_ptr<std::streambuf> make_console_writer(console_write write);
#endif

}  // namespace motion
