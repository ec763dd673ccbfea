/*
 * The calling thread and its helpers draw task numbers from one shared counter until it reaches
 * the count. Failures wait until every helper is joined, since the helpers work on this call's
 * local variables by reference.
 */
#include "files/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

namespace motion {

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& task,
                  const parallel_plan& plan) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  std::size_t failed_task = count;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < count;) try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_lock);
        // Tasks may fail in any order: if task 5 throws first and task 2 later, 2 replaces 5.
        if (i < failed_task) {
          failed_task = i;
          failure = std::current_exception();
        }
      }
  };
  const std::size_t wanted = plan.threads != 0 ? plan.threads : std::thread::hardware_concurrency();
  // The core count may be reported as 0, hence at least 1.
  const std::size_t threads = std::min<std::size_t>(count, std::max<std::size_t>(1, wanted));
  std::vector<std::thread> helpers;
  helpers.reserve(threads);  // before any is started, so that keeping one cannot throw
  std::exception_ptr start_failure;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.push_back(plan.start(work));
    } catch (const std::system_error&) {
      break;
    } catch (...) {
      start_failure = std::current_exception();
      // Later draws are past the end, so running threads stop after their current task.
      next = count;
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (start_failure) std::rethrow_exception(start_failure);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace motion
