#include "app/console.h"

#ifdef _WIN32
#include <windows.h>

#include <iostream>
#include <string>
#endif

namespace motion {

bool waits_for_key_before_closing(int status, const console_view& console) {
  return status != 0 && console.processes == 1 && console.window_visible &&
         console.input_is_console;
}

#ifdef _WIN32

namespace {

// Calls of the console that write nothing, one after another, before the text is given up: a
// console that fails once may take the next call (a write interrupted while it was resized).
constexpr int fruitless_writes_allowed = 3;

class console_writer : public std::streambuf {
 public:
  explicit console_writer(console_write write) : write_(std::move(write)) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~console_writer() override { sync(); }

 protected:
  int_type overflow(int_type ch) override {
    write_complete_characters();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  // Always succeeds: a failed write must not put the stream into a failed state, in which it
  // would drop everything written after it, the error message that ends the run included. What
  // the console would not take is lost; the next write tries afresh.
  int sync() override {
    write_complete_characters();
    return 0;
  }

 private:
  // Writes what is buffered up to the last whole UTF-8 character; the start of a character that
  // is cut off stays for the next write.
  void write_complete_characters() {
    const char* begin = pbase();
    const char* end = pptr();
    const char* whole = end;
    for (int back = 1; back <= 3 && whole - back >= begin; ++back) {
      const auto byte = static_cast<unsigned char>(*(end - back));
      if ((byte & 0xC0) != 0x80) {  // the last character starts here: is it complete?
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) whole = end - back;
        break;
      }
    }
    if (whole > begin) {
      const int narrow = static_cast<int>(whole - begin);
      std::wstring wide(static_cast<std::size_t>(narrow), L'\0');
      const int count = MultiByteToWideChar(CP_UTF8, 0, begin, narrow, wide.data(), narrow);
      if (count > 0) write_all(wide.data(), static_cast<unsigned long>(count));
    }
    const auto kept = end - whole;
    std::char_traits<char>::move(buffer_, whole, static_cast<std::size_t>(kept));
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
  }

  // A console may take fewer characters than it is given: the rest is written again until all
  // is out, or until the console has taken nothing several times in a row.
  void write_all(const wchar_t* text, unsigned long count) {
    int fruitless = 0;
    while (count > 0 && fruitless < fruitless_writes_allowed) {
      unsigned long written = 0;
      const bool succeeded = write_(text, count, written);
      if (written > count) written = count;
      text += written;
      count -= written;
      fruitless = succeeded && written > 0 ? 0 : fruitless + 1;
    }
  }

  console_write write_;
  char buffer_[4096];
};

// Sends `stream` to the console if `which` standard handle is one.
void write_wide_if_console(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return;
  // Kept for the life of the program: the standard streams are flushed after main returns.
  stream.rdbuf(make_console_writer(handle).release());
}

bool is_modifier_key(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

console_view view_of_own_console() {
  console_view view;
  DWORD processes[2];
  view.processes = GetConsoleProcessList(processes, 2);
  const HWND window = GetConsoleWindow();
  view.window_visible = window != nullptr && IsWindowVisible(window);
  DWORD mode = 0;
  view.input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  return view;
}

}  // namespace

std::unique_ptr<std::streambuf> make_console_writer(console_write write) {
  return std::make_unique<console_writer>(std::move(write));
}

std::unique_ptr<std::streambuf> make_console_writer(void* handle) {
  return make_console_writer([console = static_cast<HANDLE>(handle)](
                                 const wchar_t* text, unsigned long count, unsigned long& written) {
    DWORD done = 0;
    const bool succeeded = WriteConsoleW(console, text, count, &done, nullptr) != 0;
    written = done;
    return succeeded;
  });
}

bool wait_for_key(void* console_input, std::chrono::milliseconds limit) {
  const HANDLE input = static_cast<HANDLE>(console_input);
  FlushConsoleInputBuffer(input);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (WaitForSingleObject(input, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return false;
    INPUT_RECORD records[16];
    DWORD read = 0;
    if (!ReadConsoleInputW(input, records, 16, &read)) return false;
    for (DWORD i = 0; i < read; ++i) {
      const auto& event = records[i];
      if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
          !is_modifier_key(event.Event.KeyEvent.wVirtualKeyCode))
        return true;
    }
  }
}

void use_utf8_console() {
  write_wide_if_console(std::cout, STD_OUTPUT_HANDLE);
  write_wide_if_console(std::cerr, STD_ERROR_HANDLE);
}

int finish_console(int status) {
  if (waits_for_key_before_closing(status, view_of_own_console())) {
    std::cout.flush();
    std::cerr.clear();
    std::cerr << "Press any key to close this window." << std::endl;
    wait_for_key(GetStdHandle(STD_INPUT_HANDLE), key_wait_limit);
  }
  return status;
}

#else

void use_utf8_console() {}

int finish_console(int status) { return status; }

#endif

}  // namespace motion
