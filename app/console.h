#pragma once

namespace motion {

// How the programs meet the console they were started in. On Windows a program started from
// Explorer gets a console of its own, which closes the moment the program ends; elsewhere these
// do nothing.

// Makes the console show the UTF-8 text the programs write, such as a path outside the
// system's code page, as that text.
void use_utf8_console();

// To be returned from main: `status` unchanged. A failing run in a console that no other program
// shares (started from Explorer) first waits for a key, so that the message can be read before
// the console closes with the program. Started from a console window or a script, it does not
// wait.
int finish_console(int status);

// The rule behind finish_console: wait only after a failure, only when the program is alone in
// its console, and only when a key can be read from it.
bool waits_for_key_before_closing(int status, unsigned console_processes, bool input_is_console);

}  // namespace motion
