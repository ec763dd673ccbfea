#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace motion {

// Archive calls take as long as the archive and the network take: they run on a thread of their
// own, and what they find is handed to the window's thread, so that the window never freezes. One
// call at a time.
class archive_worker {
 public:
  // Runs a function on the receiver's thread; dropped once the worker has let go of the receiver.
  using report = std::function<void(std::function<void()>)>;

  explicit archive_worker(QObject& receiver);
  // Lets go as let_go does, with `close_wait`.
  ~archive_worker();
  archive_worker(const archive_worker&) = delete;
  archive_worker& operator=(const archive_worker&) = delete;

  // Starts `work` on a new thread; it hands its outcome back through the report it is given.
  // Returns false, starting nothing, while an earlier call still runs; throws std::system_error
  // when no thread can be started.
  bool start(std::function<void(const report&)> work);
  bool running() const;
  // Waits at most `bound` for the running call, then lets go of the receiver: what the call
  // still reports is dropped, and its thread ends on its own. Returns whether the call had ended.
  bool let_go(std::chrono::milliseconds bound);
  // Lets go of the running call at once, its reports dropped and its thread left to end on its
  // own, and takes new calls again.
  void abandon();

  static constexpr std::chrono::milliseconds close_wait{10000};

 private:
  struct shared;
  void launch(std::function<void(const report&)> work);
  std::shared_ptr<shared> shared_;
  QObject& receiver_;
};

}  // namespace motion
