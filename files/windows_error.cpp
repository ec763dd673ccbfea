/*
 * Gives Windows error codes their system message as UTF-8, trimmed so that a sentence can go on
 * after it.
 */
#include "files/windows_error.h"

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace motion {
namespace {

class windows_category : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree below. No arguments are given, so placeholders such as %1 must stay unexpanded.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Windows error " + std::to_string(code);
    std::wstring wide(text, length);
    LocalFree(text);
    // The system ends its messages with a full stop and a line break; messages go on after them.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' '))
      wide.pop_back();
    if (!wide.empty() && wide.back() == L'.') wide.pop_back();
    // The first call only measures. With the length given, the size counts no terminating NUL and
    // fits the string exactly.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
  }
};

}  // namespace

const std::error_category& windows_error_category() {
  // Error categories are compared by address, so every caller must get this one object.
  static const windows_category category;
  return category;
}

}  // namespace motion
#endif
