#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "archive/archive_client.h"

namespace motion {

class archive_scu;

bool is_cancelled(const cancel_flag* cancel);

// Watches `cancel` while an association runs. A cancel is noticed on the association when the
// archive next says something (a fetch answers it with C-CANCEL there); an archive that says
// nothing has the connection cut after a moment instead, so that the work ends at once rather
// than after the archive's timeout. Without a flag it watches nothing.
class cancel_watch {
 public:
  cancel_watch(const cancel_flag* cancel, archive_scu& scu);
  ~cancel_watch();
  cancel_watch(const cancel_watch&) = delete;
  cancel_watch& operator=(const cancel_watch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace motion
