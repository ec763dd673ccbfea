/*
 * Polls a cancel flag from a thread of its own and cuts the association's connection when the work
 * has not ended within a second of seeing it set.
 */
#include "archive/cancel_watch.h"

#include <dcmtk/config/osconfig.h>

#include <chrono>

#include "archive/archive_scu.h"

namespace motion {

bool is_cancelled(const cancel_flag* cancel) { return cancel != nullptr && cancel->load(); }

cancel_watch::cancel_watch(const cancel_flag* cancel, archive_scu& scu) {
  if (cancel == nullptr) return;
  thread_ = std::thread([this, cancel, &scu] {
    std::unique_lock lock(mutex_);
    while (!woken_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; }))
      if (cancel->load()) {
        if (!woken_.wait_for(lock, std::chrono::seconds(1), [this] { return ended_; })) scu.cut();
        return;
      }
  });
}

cancel_watch::~cancel_watch() {
  {
    // Set under the mutex, so that the waiting thread cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace motion
