// Independent work spread over threads (the checksums of files, the figures of columns): each
// task runs once whatever threads the system gives, and no failure leaves a thread running or
// joinable (which would end the program in std::terminate).
#include "files/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/counting_starter.h"

namespace motion {
namespace {

using test::counting_starter;

// How often each of `count` tasks ran.
class task_counts {
 public:
  explicit task_counts(std::size_t count) : runs_(count) {}
  std::function<void(std::size_t)> task() {
    return [this](std::size_t i) {
      // Long enough for the threads started to take tasks of their own.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++runs_[i];
    };
  }
  std::vector<int> runs() const {
    std::vector<int> counts;
    for (const auto& runs : runs_) counts.push_back(runs);
    return counts;
  }

 private:
  std::vector<std::atomic<int>> runs_;
};

// The system has no more threads to give, at the first thread or later: the threads that did
// start, or the calling thread alone, run every task once.
TEST(parallel_for, threads_the_system_cannot_start_are_made_up_for) {
  for (const std::size_t count : {0u, 1u, 3u, 64u}) {
    for (const int failing : {-1, 0, 1, 6}) {
      SCOPED_TRACE(testing::Message() << count << " tasks, start " << failing << " fails");
      counting_starter starter;
      task_counts counts(count);
      parallel_for(count, counts.task(),
                   {.threads = 8, .start = starter.failing_at(failing, test::no_threads_left)});
      EXPECT_EQ(counts.runs(), std::vector<int>(count, 1));
      const int helpers = count == 0 ? 0 : static_cast<int>(std::min<std::size_t>(count, 8)) - 1;
      EXPECT_EQ(starter.started(), failing < 0 ? helpers : std::min(failing, helpers));
      EXPECT_EQ(starter.returned(), starter.started()) << "a thread is still running";
    }
  }
}

// Out of memory while the threads are started, some already at work: the failure goes on once
// those have returned, and no task runs twice.
TEST(parallel_for, a_thread_that_cannot_be_started_for_want_of_memory_ends_the_work) {
  for (const int failing : {0, 1, 6}) {
    SCOPED_TRACE(testing::Message() << "start " << failing << " fails");
    counting_starter starter;
    task_counts counts(64);
    EXPECT_THROW(
        parallel_for(64, counts.task(),
                     {.threads = 8, .start = starter.failing_at(failing, test::out_of_memory)}),
        std::bad_alloc);
    EXPECT_EQ(starter.started(), failing);
    EXPECT_EQ(starter.returned(), starter.started()) << "a thread is still running";
    for (const int runs : counts.runs()) EXPECT_LE(runs, 1);
  }
}

// Tasks that throw: every other task still runs, and the exception that goes on is the one of
// the lowest-numbered task that threw, whichever thread threw first.
TEST(parallel_for, the_first_task_in_order_that_throws_is_the_failure) {
  for (const std::size_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    counting_starter starter;
    std::vector<std::atomic<int>> runs(64);
    const auto task = [&](std::size_t i) {
      if (i == 40 || i == 5 || i == 63) throw std::runtime_error(std::to_string(i));
      ++runs[i];
    };
    try {
      parallel_for(64, task, {.threads = threads, .start = starter.counting()});
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "5");
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_EQ(runs[i], i == 40 || i == 5 || i == 63 ? 0 : 1) << "task " << i;
    EXPECT_EQ(starter.started(), static_cast<int>(threads) - 1);
    EXPECT_EQ(starter.returned(), starter.started());
  }
}

}  // namespace
}  // namespace motion
