// When a program keeps its console open after it has ended: only where the console would
// otherwise close with it and take the failure's message along.

#include "app/console.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

TEST(console, waits_for_a_key_only_after_a_failure_in_a_console_of_its_own) {
  struct situation {
    const char* what;
    int status;
    unsigned console_processes;
    bool input_is_console;
    bool waits;
  };
  const situation situations[] = {
      {"double-clicked, failed", 1, 1, true, true},
      {"double-clicked, usage error", 2, 1, true, true},
      {"double-clicked, succeeded", 0, 1, true, false},
      {"started from a console window, failed", 1, 2, true, false},
      {"started by a script with its input redirected, failed", 1, 1, false, false},
      {"started without any console, failed", 1, 0, false, false},
  };
  for (const auto& s : situations)
    EXPECT_EQ(waits_for_key_before_closing(s.status, s.console_processes, s.input_is_console),
              s.waits)
        << s.what;
}

}  // namespace
}  // namespace motion
