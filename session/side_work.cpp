/*
 * Runs one function on a second thread and hands its exception to the caller of wait().
 */
#include "session/side_work.h"

#include <system_error>
#include <utility>

namespace motion {

side_work::side_work(std::function<void()> work) : work_(std::move(work)) {
  if (!work_) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    run();
  }
}

side_work::~side_work() {
  if (thread_.joinable()) thread_.join();
}

void side_work::run() noexcept {
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void side_work::wait() {
  // Joined first, as the other thread writes failure_; the exchange then clears it, so a second
  // wait() throws nothing.
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace motion
