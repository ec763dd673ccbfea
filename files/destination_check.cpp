#include "files/destination_check.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "files/c_file.h"
#include "files/file_path.h"

#ifdef _WIN32
#include <windows.h>

#include "files/windows_error.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace motion {
namespace {

namespace fs = std::filesystem;
using kind = destination_fault::kind;

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A name in the folder that no file of the user's has, one for each try.
fs::path trial_name(const fs::path& folder) {
  static std::atomic<unsigned> count{0};
#ifdef _WIN32
  const auto process = static_cast<unsigned long>(GetCurrentProcessId());
#else
  const auto process = static_cast<unsigned long>(getpid());
#endif
  return folder /
         (".motion-export-write-check-" + std::to_string(process) + "-" + std::to_string(count++));
}

// Makes a new file in `folder` and removes it again; says why if the system refuses.
std::error_code make_and_remove_a_file_in(const fs::path& folder) {
  constexpr int tries = 16;  // only a name that is taken already costs another try
  for (int attempt = 0; attempt < tries; ++attempt) {
    const fs::path name = trial_name(folder);
#ifdef _WIN32
    // Removed by the system when closed: nothing is left behind even if the program ends here.
    const HANDLE file = CreateFileW(
        name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return {};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS)
      return std::error_code(static_cast<int>(error), windows_error_category());
#else
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
      ::close(file);
      ::unlink(name.c_str());
      return {};
    }
    if (errno != EEXIST) return std::error_code(errno, std::generic_category());
#endif
  }
  return std::make_error_code(std::errc::file_exists);
}

// Why `folder` is not a folder one can put a file into: it is missing, or a file stands where it
// or one of the folders above it should be.
std::optional<destination_fault> missing_folder(const fs::path& folder) {
  std::error_code error;
  const auto state = fs::status(folder, error);
  if (fs::is_directory(state)) return std::nullopt;
  if (fs::exists(state)) return destination_fault{kind::not_a_folder, utf8_of(folder), {}};
  // Neither there nor known to be missing (a folder above that cannot be looked into, say): the
  // trial file will say why.
  if (state.type() != fs::file_type::not_found) return std::nullopt;
  for (fs::path above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
    const auto above_state = fs::status(above, error);
    if (fs::is_directory(above_state)) break;
    if (fs::exists(above_state)) return destination_fault{kind::not_a_folder, utf8_of(above), {}};
    if (above == above.parent_path()) break;  // a root that is not there
  }
  return destination_fault{kind::no_folder, utf8_of(folder), {}};
}

}  // namespace

std::optional<destination_fault> destination_fault_of(const std::string& path, write_way way) {
  const fs::path target = to_fs_path(path);
  std::error_code error;
  const auto state = fs::status(target, error);
  if (fs::is_directory(state)) return destination_fault{kind::is_folder, path, {}};

  // A name without a folder goes into the current folder, which messages name in full.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = fs::current_path(error);
  if (auto fault = missing_folder(folder)) return fault;

  if (way == write_way::in_place && fs::exists(state)) {
    // Something other than a plain file (a device such as /dev/stdout, a pipe) is written as it
    // is, and not opened to try it: opening a named pipe would wait for its reader.
    if (!fs::is_regular_file(state)) return std::nullopt;
    c_file file;
    if (const auto refused = file.open(path, c_file::mode::append))
      return destination_fault{kind::file_refuses, path, refused.message()};
    return std::nullopt;
  }
  if (const auto refused = make_and_remove_a_file_in(folder))
    return destination_fault{kind::folder_refuses, utf8_of(folder), refused.message()};
  return std::nullopt;
}

std::optional<destination_fault> folder_destination_fault_of(const std::string& folder) {
  std::error_code error;
  fs::path nearest = to_fs_path(folder);
  if (nearest.empty()) nearest = fs::current_path(error);
  for (;;) {
    const auto state = fs::status(nearest, error);
    if (fs::is_directory(state)) break;
    if (fs::exists(state)) return destination_fault{kind::not_a_folder, utf8_of(nearest), {}};
    // Neither there nor known to be missing (a folder above that cannot be looked into, say): the
    // trial file will say why.
    if (state.type() != fs::file_type::not_found) break;
    const fs::path above = nearest.parent_path();
    if (above == nearest) return destination_fault{kind::no_folder, utf8_of(nearest), {}};
    // A relative name's first folder goes into the current folder, which messages name in full.
    nearest = above.empty() ? fs::current_path(error) : above;
  }
  if (const auto refused = make_and_remove_a_file_in(nearest))
    return destination_fault{kind::folder_refuses, utf8_of(nearest), refused.message()};
  return std::nullopt;
}

std::string describe(const destination_fault& fault) {
  switch (fault.what) {
    case kind::is_folder:
      return "a folder has that name";
    case kind::no_folder:
      return "there is no folder \"" + fault.place + "\"";
    case kind::not_a_folder:
      return "\"" + fault.place + "\" is a file, not a folder";
    case kind::folder_refuses:
      return "no file can be created in the folder \"" + fault.place + "\" (" + fault.reason + ")";
    case kind::file_refuses:
      return fault.reason;
  }
  return fault.reason;
}

}  // namespace motion
