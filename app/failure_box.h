#pragma once

#include <chrono>
#include <string_view>

namespace motion {

// The desktop program started from a menu has no console: its error stream goes to a log that
// nobody reads, and a failed run would end without a word to the user. Such a failure is shown in
// a box as well; the error stream and the exit status stay as they are.

// Whether the error stream reaches a terminal (on Windows, a console) that a person reads.
bool error_stream_is_terminal();

// Shows `message` in a modal box titled `program` until the user closes it or `limit` has passed,
// so that a run nobody attends still ends. Needs the application object.
void show_failure_box(std::string_view program, std::string_view message,
                      std::chrono::milliseconds limit);

}  // namespace motion
