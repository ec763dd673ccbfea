#pragma once

#include <atomic>

namespace motion {

// While one lives, an interruption (Ctrl+C or SIGTERM on Linux; Ctrl+C, Ctrl+Break or the
// console closing on Windows) sets flag() instead of ending the program at once, so that the
// work under way can stop and clean up; a second one ends the program as before. One at a time.
class interrupt_watch {
 public:
  interrupt_watch();
  ~interrupt_watch();
  interrupt_watch(const interrupt_watch&) = delete;
  interrupt_watch& operator=(const interrupt_watch&) = delete;

  const std::atomic<bool>& flag() const;
  // The exit status of a program so interrupted: 128 + the signal's number (130 for Ctrl+C).
  int exit_status() const;
};

}  // namespace motion
