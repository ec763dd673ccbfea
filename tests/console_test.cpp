// How the programs meet their console: text beyond ASCII shows as written, and a program that
// fails keeps its console open only where the console would otherwise close with it and take
// the failure's message along.

#include "app/console.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace motion {
namespace {

TEST(console, waits_for_a_key_only_after_a_failure_in_a_console_of_its_own_that_shows) {
  struct situation {
    const char* what;
    int status;
    console_view console;
    bool waits;
  };
  const situation situations[] = {
      {"double-clicked, failed", 1, {1, true, true}, true},
      {"double-clicked, usage error", 2, {1, true, true}, true},
      {"double-clicked, succeeded", 0, {1, true, true}, false},
      {"started from a console window, failed", 1, {2, true, true}, false},
      {"started by a script with its input redirected, failed", 1, {1, true, false}, false},
      {"started without any console, failed", 1, {0, false, false}, false},
      {"a console of its own that is hidden (a scheduled task), failed",
       1,
       {1, false, true},
       false},
  };
  for (const auto& s : situations)
    EXPECT_EQ(waits_for_key_before_closing(s.status, s.console), s.waits) << s.what;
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

#ifdef _WIN32
// A stand-in for the console: takes at most `per_call` characters a call, and refuses the calls
// whose numbers (from 0) are in `refused`, writing nothing.
struct stand_in_console {
  std::wstring shown;
  unsigned long per_call = 1000;
  std::vector<int> refused;
  int calls = 0;

  console_write writer() {
    return [this](const wchar_t* text, unsigned long count, unsigned long& written) {
      const int call = calls++;
      written = 0;
      for (const int r : refused)
        if (r == call) return false;
      written = count < per_call ? count : per_call;
      shown.append(text, written);
      return true;
    };
  }
};
#endif

TEST(console, a_console_that_takes_part_of_a_write_gets_the_rest_after_it) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: the console writer exists there";
#else
  stand_in_console console;
  console.per_call = 3;
  {
    const auto writer = make_console_writer(console.writer());
    std::ostream out(writer.get());
    out << "Reading - C:\\Daten\\M\xC3\xBCller \xCE\xA9\\run 1.dcm" << std::endl;
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(console.shown, L"Reading - C:\\Daten\\M\u00FCller \u03A9\\run 1.dcm\n");
  EXPECT_GT(console.calls, 10);
#endif
}

TEST(console, a_write_the_console_refuses_does_not_silence_the_messages_after_it) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: the console writer exists there";
#else
  struct situation {
    const char* what;
    std::vector<int> refused;
    std::wstring shown;
  };
  const situation situations[] = {
      {"refused once, then taken", {0}, L"Reading - a.dcm\nmotion-export-cli: a.dcm: broken\n"},
      {"refused twice in a row, then taken",
       {0, 1},
       L"Reading - a.dcm\nmotion-export-cli: a.dcm: broken\n"},
      // A console that refuses every call for a while: that line is lost, the next one is not.
      {"refused until the line is given up", {0, 1, 2}, L"motion-export-cli: a.dcm: broken\n"},
  };
  for (const auto& s : situations) {
    stand_in_console console;
    console.refused = s.refused;
    const auto writer = make_console_writer(console.writer());
    std::ostream out(writer.get());
    out << "Reading - a.dcm" << std::endl;
    EXPECT_TRUE(out.good()) << s.what;
    out << "motion-export-cli: a.dcm: broken" << std::endl;
    EXPECT_TRUE(out.good()) << s.what;
    EXPECT_EQ(console.shown, s.shown) << s.what;
  }
#endif
}

TEST(console, the_wait_for_a_key_ends_with_a_key_or_after_its_limit) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: elsewhere nothing waits";
#else
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "no console could be made (Wine needs a display for one)";
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  const auto key = [input](WORD virtual_key, BOOL down) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = virtual_key == VK_SPACE ? L' ' : 0;
    DWORD written = 0;
    return WriteConsoleInputW(input, &record, 1, &written) && written == 1;
  };
  using clock = std::chrono::steady_clock;
  const auto limit = std::chrono::milliseconds(300);

  // A key pressed before the wait, a key released and a modifier alone do not end it.
  ASSERT_TRUE(key(VK_SPACE, TRUE));
  const auto start = clock::now();
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    key(VK_SPACE, FALSE);
    key(VK_SHIFT, TRUE);
  });
  EXPECT_FALSE(wait_for_key(input, limit));
  typist.join();
  const auto waited = clock::now() - start;
  EXPECT_GE(waited, limit);
  EXPECT_LT(waited, std::chrono::seconds(10));

  // A key pressed while it waits ends it.
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    key(VK_SPACE, TRUE);
  });
  EXPECT_TRUE(wait_for_key(input, std::chrono::seconds(20)));
  presser.join();
  CloseHandle(input);
  FreeConsole();
#endif
}

}  // namespace
}  // namespace motion
