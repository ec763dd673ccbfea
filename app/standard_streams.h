#pragma once

#include <string_view>

namespace motion {

// The programs' progress lines are a courtesy to whoever reads them; the export is the text file.
// Called first in main: a reader that went away (`motion-export-cli ... | head -n 1`), a standard
// stream that was closed before the program started, or one that fails (a full disk) must neither
// end the program nor spoil the text file.
//  - A write into a pipe whose reader is gone fails like any other write instead of ending the
//    program (Linux's SIGPIPE).
//  - A standard stream that is not open gets the null device, so that nothing the program opens
//    later (the X server's connection, the text file) takes its number and receives the progress
//    lines: POSIX hands out the lowest free number.
// Writes that fail are dropped; the exit status says whether the export succeeded.
void keep_going_without_standard_streams();

// Writes "`program`: `message`" and a line break to std::cerr and flushes it. An earlier write
// that failed (a full pipe, a console that refused) leaves the stream in a failed state, which
// would drop every later write: it is cleared first, so that each failure's message has its own
// chance to reach the user.
void print_error(std::string_view program, std::string_view message);

}  // namespace motion
