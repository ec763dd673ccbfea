// The real motion-export-cli in consoles as Windows gives them: a console of its own that nobody
// sees (a scheduled task, a program started hidden), and a console it shares with the program
// that started it, whose code page it must leave as it found it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace motion {
namespace {

std::wstring wide(const std::string& utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(count));
  return text;
}

std::wstring command_line(const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + wide(MOTION_EXPORT_CLI) + L"\"";
  for (const auto& argument : arguments) line += L" \"" + wide(argument) + L"\"";
  return line;
}

struct finished {
  bool ended = false;  // within the time given
  DWORD status = 0;
};

// Starts motion-export-cli as `startup` and `flags` say and waits for it at most `seconds`; a
// program still running then is ended.
finished run(const std::vector<std::string>& arguments, STARTUPINFOW startup, DWORD flags,
             BOOL inherit_handles, DWORD seconds) {
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring line = command_line(arguments);
  finished result;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit_handles, flags, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "motion-export-cli cannot be started: error " << GetLastError();
    return result;
  }
  result.ended = WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0;
  if (!result.ended) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
  }
  GetExitCodeProcess(process.hProcess, &result.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

// A failed run waits for a key only where a person can see its console. Started hidden in a
// console of its own (as a scheduled task or a `start /min`-like launcher may start it), it must
// end by itself, well before the wait's upper bound would end it.
TEST(console_process, a_failed_run_in_a_hidden_console_of_its_own_ends_without_a_key) {
  test::temp_folder folder;
  struct situation {
    const char* what;
    DWORD flags;
  };
  const situation situations[] = {
      {"a new console, its window hidden", CREATE_NEW_CONSOLE},
      {"a console without a window", CREATE_NO_WINDOW},
  };
  for (const auto& s : situations) {
    STARTUPINFOW startup = {};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    const auto result = run({folder.path("missing.dcm")}, startup, s.flags, FALSE, 30);
    EXPECT_TRUE(result.ended) << s.what << ": still waiting after 30 s";
    EXPECT_EQ(result.status, 1u) << s.what;
  }
}

// The code page is the console's, shared with whatever runs in it next: a batch file that runs the
// export and then copies a file named in its own code page must find it as it was.
TEST(console_process, the_console_code_page_is_the_same_after_a_run) {
  test::temp_folder folder;
  test::write_group(folder.path("a.dcm"), test::motion_group({1, 2, 3}));

  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "no console could be made (Wine needs a display for one)";
  ASSERT_TRUE(SetConsoleOutputCP(850));
  ASSERT_TRUE(SetConsoleCP(850));
  // The program writes to the console itself, not through a pipe of the test's.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);

  struct situation {
    const char* what;
    std::vector<std::string> arguments;
    DWORD status;
  };
  const situation situations[] = {
      {"an export", {folder.path("a.dcm")}, 0},
      {"a failed export", {folder.path("missing.dcm")}, 1},
      {"a usage error", {"--bogus"}, 2},
  };
  for (const auto& s : situations) {
    STARTUPINFOW startup = {};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    const auto result = run(s.arguments, startup, 0, TRUE, 60);
    EXPECT_TRUE(result.ended) << s.what;
    EXPECT_EQ(result.status, s.status) << s.what;
    EXPECT_EQ(GetConsoleOutputCP(), 850u) << s.what;
    EXPECT_EQ(GetConsoleCP(), 850u) << s.what;
  }
  CloseHandle(output);
  CloseHandle(input);
  FreeConsole();
}

}  // namespace
}  // namespace motion
