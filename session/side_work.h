#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace motion {

// Work done on a thread of its own while the calling thread goes on with something else. The
// constructor starts it; wait() waits for it and throws again what it threw. Where no thread can
// be started, the constructor does the work itself. The destructor waits too (dropping what the
// work threw), so the work never outlives what it reads.
class side_work {
 public:
  explicit side_work(std::function<void()> work);
  ~side_work();
  side_work(const side_work&) = delete;
  side_work& operator=(const side_work&) = delete;

  void wait();

 private:
  void run() noexcept;

  std::function<void()> work_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace motion
