#pragma once

// The thread-starter hook's stand-in for the tests of work spread over threads (the text file's
// rows, parallel_for, the checksums): it counts the threads it starts and those that have
// returned, and can be made to fail instead of starting one.

#include <atomic>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "files/parallel_for.h"

namespace motion::test {

class counting_starter {
 public:
  thread_starter counting() { return failing_at(-1, nullptr); }

  // Calls `fail`, which throws, instead of starting the thread numbered `failing` (from 0).
  thread_starter failing_at(int failing, std::function<void()> fail) {
    return [this, failing, fail](std::function<void()> work) {
      if (started_ == failing) fail();
      ++started_;
      return std::thread([this, work = std::move(work)] {
        work();
        ++returned_;
      });
    };
  }

  int started() const { return started_; }
  int returned() const { return returned_; }

 private:
  std::atomic<int> started_{0};
  std::atomic<int> returned_{0};
};

// What a starter does when the system has no more threads to give, and when memory runs out.
inline void no_threads_left() {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}
inline void out_of_memory() { throw std::bad_alloc(); }

}  // namespace motion::test
