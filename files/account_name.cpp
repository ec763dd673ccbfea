/*
 * Asks the operating system for the name of the account the process runs under.
 */
#include "files/account_name.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace motion {

#ifdef _WIN32
std::string account_name() {
  wchar_t name[257];  // UNLEN + 1
  DWORD size = sizeof name / sizeof name[0];
  // On success `size` includes the terminating null, hence the `size - 1` below.
  if (!GetUserNameW(name, &size) || size == 0) return {};
  const std::u8string utf8 = std::filesystem::path(std::wstring(name, size - 1)).u8string();
  return std::string(utf8.begin(), utf8.end());
}
#else
std::string account_name() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where it knows no limit.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user ID without an entry returns 0 too, but leaves `found` null.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name)
    return {};
  // The name lies in `buffer`, so it is copied out before that goes.
  return found->pw_name;
}
#endif

}  // namespace motion
