/*
 * Turns an interruption into a flag that running work can poll. The constructor clears the state
 * and installs the handler, the handler records what came, and the destructor puts the earlier
 * handling back. The state is global because a handler is given no object, so a second watch alive
 * at the same time would clear what the first had noted.
 */
#include "app/interrupt_watch.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace motion {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> signal_number{0};

#ifdef _WIN32
BOOL WINAPI note_console_event(DWORD event) {
  if (interrupted.exchange(true)) return FALSE;  // the second: Windows ends the program
  signal_number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  return TRUE;
}
#else
struct sigaction earlier_interrupt, earlier_termination;

void note_signal(int number) {
  // The number goes first, so that whoever sees the flag set also finds the number.
  signal_number = number;
  interrupted = true;
}
#endif

}  // namespace

interrupt_watch::interrupt_watch() {
  interrupted = false;
  signal_number = 0;
#ifdef _WIN32
  SetConsoleCtrlHandler(note_console_event, TRUE);
#else
  struct sigaction noting {};
  noting.sa_handler = note_signal;
  sigemptyset(&noting.sa_mask);
  noting.sa_flags = SA_RESETHAND;  // the second signal acts as if none were caught
  sigaction(SIGINT, &noting, &earlier_interrupt);
  sigaction(SIGTERM, &noting, &earlier_termination);
#endif
}

interrupt_watch::~interrupt_watch() {
#ifdef _WIN32
  SetConsoleCtrlHandler(note_console_event, FALSE);
#else
  sigaction(SIGINT, &earlier_interrupt, nullptr);
  sigaction(SIGTERM, &earlier_termination, nullptr);
#endif
}

const std::atomic<bool>& interrupt_watch::flag() const { return interrupted; }

// SIGTERM, 15 on Linux, gives 143; with nothing caught the result is plain 128.
int interrupt_watch::exit_status() const { return 128 + signal_number.load(); }

}  // namespace motion
