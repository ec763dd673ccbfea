#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace motion {

// Starts a thread that runs `work`. The default starts a std::thread; tests give one that counts
// the threads it starts, or fails as the system does when it has none left to give.
using thread_starter = std::function<std::thread(std::function<void()>)>;

inline std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

// How work is spread: over at most `threads` threads in all, the calling one among them (0: one
// per core), the others started by `start`.
struct parallel_plan {
  std::size_t threads = 0;
  thread_starter start = start_thread;
};

// Runs task(0) to task(count - 1), each once, on the calling thread and on the threads of the
// plan (at most one per task), for work whose parts are independent of one another: the
// checksums of files, the figures of columns. A thread the system cannot start
// (std::system_error) is made up for by those that did start, or by the calling thread alone.
// Any other failure to start one stops the handing out of tasks and goes on to the caller once
// every thread started has returned; so does the exception of the lowest-numbered task that
// threw, once all tasks have ended. No thread is ever left running or joinable.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& task,
                  const parallel_plan& plan = {});

}  // namespace motion
