#include "app/console.h"

#ifdef _WIN32
#include <conio.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#endif

namespace motion {

bool waits_for_key_before_closing(int status, unsigned console_processes, bool input_is_console) {
  return status != 0 && console_processes == 1 && input_is_console;
}

#ifdef _WIN32

void use_utf8_console() { SetConsoleOutputCP(CP_UTF8); }

int finish_console(int status) {
  DWORD processes[2];
  const unsigned console_processes = GetConsoleProcessList(processes, 2);
  DWORD mode = 0;
  const bool input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  if (waits_for_key_before_closing(status, console_processes, input_is_console)) {
    std::cout.flush();
    std::cerr << "Press any key to close this window.\n";
    std::cerr.flush();
    _getch();
  }
  return status;
}

#else

void use_utf8_console() {}

int finish_console(int status) { return status; }

#endif

}  // namespace motion
