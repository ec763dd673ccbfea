// How the programs meet their console: text beyond ASCII shows as written, and a program that
// fails keeps its console open only where the console would otherwise close with it and take
// the failure's message along.

#include "app/console.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <ostream>
#include <string>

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

TEST(console, utf8_text_shows_in_a_windows_console_as_written) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: elsewhere the console takes the UTF-8 bytes as they are";
#else
  // A console of the test's own (under Wine that needs a display), whose screen is read back.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "no console could be made (Wine needs a display for one)";
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  {
    const auto writer = make_console_writer(screen);
    std::ostream out(writer.get());
    // The flush cuts "Ω" (CE A9) in two, as a full buffer may.
    out << "Reading - C:\\Daten\\M\xC3\xBCller \xCE" << std::flush;
    out << "\xA9\\run 1.dcm" << std::endl;
  }
  wchar_t row[80] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, row, 80, COORD{0, 0}, &read));
  std::wstring shown(row, read);
  shown.erase(shown.find_last_not_of(L' ') + 1);
  EXPECT_EQ(shown, L"Reading - C:\\Daten\\M\u00FCller \u03A9\\run 1.dcm");
  CloseHandle(screen);
  FreeConsole();
#endif
}

}  // namespace
}  // namespace motion
