#include "window/archive_worker.h"

#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace motion {

struct archive_worker::shared {
  std::mutex mutex;
  std::condition_variable ended;
  QObject* receiver;  // null once let go of
  bool running = false;
};

archive_worker::archive_worker(QObject& receiver)
    : shared_(std::make_shared<shared>()), receiver_(receiver) {
  shared_->receiver = &receiver;
}

archive_worker::~archive_worker() { let_go(close_wait); }

bool archive_worker::start(std::function<void(const report&)> work) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->running || !shared_->receiver) return false;
    shared_->running = true;
  }
  // The thread holds the shared state itself: a call that outlives the window still has it.
  try {
    launch(std::move(work));
  } catch (...) {  // no thread to be had
    const std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    throw;
  }
  return true;
}

void archive_worker::launch(std::function<void(const report&)> work) {
  std::thread([state = shared_, work = std::move(work)] {
    const report to_receiver = [&state](std::function<void()> step) {
      const std::lock_guard lock(state->mutex);
      if (state->receiver)
        QMetaObject::invokeMethod(state->receiver, std::move(step), Qt::QueuedConnection);
    };
    try {
      work(to_receiver);
    } catch (...) {  // the work reports its own failures; nothing may end the program here
    }
    const std::lock_guard lock(state->mutex);
    state->running = false;
    state->ended.notify_all();
  }).detach();
}

bool archive_worker::running() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

bool archive_worker::let_go(std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
  const bool ended = shared_->ended.wait_for(lock, bound, [this] { return !shared_->running; });
  shared_->receiver = nullptr;
  return ended;
}

void archive_worker::abandon() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
  }
  // The abandoned thread keeps the old state; new calls get one of their own.
  shared_ = std::make_shared<shared>();
  shared_->receiver = &receiver_;
}

}  // namespace motion
