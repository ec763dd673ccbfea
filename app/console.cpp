#include "app/console.h"

#ifdef _WIN32
#include <conio.h>
#include <windows.h>

#include <iostream>
#include <string>
#endif

namespace motion {

bool waits_for_key_before_closing(int status, unsigned console_processes, bool input_is_console) {
  return status != 0 && console_processes == 1 && input_is_console;
}

#ifdef _WIN32

namespace {

class console_writer : public std::streambuf {
 public:
  explicit console_writer(HANDLE console) : console_(console) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~console_writer() override { sync(); }

 protected:
  int_type overflow(int_type ch) override {
    if (!write_complete_characters()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override { return write_complete_characters() ? 0 : -1; }

 private:
  // Writes what is buffered up to the last whole UTF-8 character; the start of a character that
  // is cut off stays for the next write.
  bool write_complete_characters() {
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
    bool written = true;
    if (whole > begin) {
      const int narrow = static_cast<int>(whole - begin);
      std::wstring wide(static_cast<std::size_t>(narrow), L'\0');
      const int count = MultiByteToWideChar(CP_UTF8, 0, begin, narrow, wide.data(), narrow);
      DWORD done = 0;
      written = count > 0 && WriteConsoleW(console_, wide.data(), static_cast<DWORD>(count), &done,
                                           nullptr) != 0;
    }
    const auto kept = end - whole;
    std::char_traits<char>::move(buffer_, whole, static_cast<std::size_t>(kept));
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
    return written;
  }

  HANDLE console_;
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

}  // namespace

std::unique_ptr<std::streambuf> make_console_writer(void* handle) {
  return std::make_unique<console_writer>(static_cast<HANDLE>(handle));
}

void use_utf8_console() {
  // For anything else that writes narrow text to the console.
  SetConsoleOutputCP(CP_UTF8);
  write_wide_if_console(std::cout, STD_OUTPUT_HANDLE);
  write_wide_if_console(std::cerr, STD_ERROR_HANDLE);
}

int finish_console(int status) {
  DWORD processes[2];
  const unsigned console_processes = GetConsoleProcessList(processes, 2);
  DWORD mode = 0;
  const bool input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  if (waits_for_key_before_closing(status, console_processes, input_is_console)) {
    std::cout.flush();
    std::cerr << "Press any key to close this window." << std::endl;
    _getch();
  }
  return status;
}

#else

void use_utf8_console() {}

int finish_console(int status) { return status; }

#endif

}  // namespace motion
