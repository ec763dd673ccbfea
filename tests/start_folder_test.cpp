// The dialog's start folder is looked at with a limit on the wait: a file server that cannot be
// reached must not hold the dialog back for the network's time-out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/folder_within_reach.h"
#include "test_support.h"

namespace motion {
namespace {

using namespace std::chrono_literals;

TEST(start_folder, a_folder_at_hand_is_taken_and_anything_else_is_not) {
  test::temp_folder folder;
  test::write_file(folder.path("recording.dcm"), "not a folder");
  EXPECT_TRUE(is_folder_within(folder.path(""), 5s));
  EXPECT_FALSE(is_folder_within(folder.path("recording.dcm"), 5s));
  EXPECT_FALSE(is_folder_within(folder.path("no such folder"), 5s));
  EXPECT_FALSE(is_folder_within("", 5s));
}

TEST(start_folder, a_check_that_does_not_answer_in_time_counts_as_unreachable) {
  // Stands for a server that does not answer: the check only returns once released.
  auto released = std::make_shared<std::atomic<bool>>(false);
  const auto start = std::chrono::steady_clock::now();
  const bool reachable = answers_yes_within(
      [released] {
        while (!*released) std::this_thread::sleep_for(1ms);
        return true;
      },
      200ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  *released = true;

  EXPECT_FALSE(reachable);
  // The answer came with the limit, not with the check (which would never have ended).
  EXPECT_LT(waited, 30s);
}

TEST(start_folder, a_check_that_fails_counts_as_unreachable) {
  EXPECT_FALSE(answers_yes_within([]() -> bool { throw std::runtime_error("network"); }, 5s));
  // A bound, not a speed: under Wine a thread started just after another has ended in an
  // exception has been seen to take more than 5 s to run on a busy machine.
  EXPECT_TRUE(answers_yes_within([] { return true; }, 30s));
}

}  // namespace
}  // namespace motion
