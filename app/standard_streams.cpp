#include "app/standard_streams.h"

#include <iostream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace motion {

#ifdef _WIN32

// Windows sends no signal for a pipe without a reader, and its C runtime keeps the numbers of
// standard streams that have no handle for them, so a file opened later never takes one.
void keep_going_without_standard_streams() {}

#else

void keep_going_without_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the streams below it are open by now.
    const int null_device = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_device != stream && null_device != -1) close(null_device);
  }
}

#endif

void print_error(std::string_view program, std::string_view message) {
  std::cerr.clear();
  std::cerr << program << ": " << message << std::endl;
}

}  // namespace motion
