#pragma once

#include <memory>
#include <streambuf>

namespace motion {

// How the programs meet the console they were started in. On Windows a program started from
// Explorer gets a console of its own, which closes the moment the program ends; elsewhere these
// do nothing.

// Makes the console show the UTF-8 text the programs write to std::cout and std::cerr, such as a
// path outside the system's code page, as that text. Output that goes to a file or a pipe stays
// UTF-8 bytes.
void use_utf8_console();

// To be returned from main: `status` unchanged. A failing run in a console that no other program
// shares (started from Explorer) first waits for a key, so that the message can be read before
// the console closes with the program. Started from a console window or a script, it does not
// wait.
int finish_console(int status);

// The rule behind finish_console: wait only after a failure, only when the program is alone in
// its console, and only when a key can be read from it.
bool waits_for_key_before_closing(int status, unsigned console_processes, bool input_is_console);

#ifdef _WIN32
// A stream buffer that writes UTF-8 text to the console `handle` as wide characters. Narrow
// writes reach a Windows console through the C runtime's conversions, which do not all honour
// the console's UTF-8 code page; wide ones always show the text.
std::unique_ptr<std::streambuf> make_console_writer(void* handle);
#endif

}  // namespace motion
