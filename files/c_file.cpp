#include "files/c_file.h"

#include <cerrno>
#include <cstdlib>  // _doserrno on Windows
#include <limits>

#include "files/file_path.h"
#include "files/windows_error.h"

namespace motion {
namespace {

// The reason the C library gave for the call that has just failed; errno is cleared before
// each call, so that it is this call's.
std::error_code reason_of_failure() {
  const int code = errno;
  return std::error_code(code != 0 ? code : EIO, std::generic_category());
}

std::FILE* open_file(const std::string& path, c_file::mode how) {
  const auto native = to_fs_path(path);
#ifdef _WIN32
  // The wide-character name reaches files whose names lie outside the system's code page.
  const wchar_t* modes[] = {L"rb", L"wb", L"ab"};
  return _wfopen(native.c_str(), modes[static_cast<int>(how)]);
#else
  const char* modes[] = {"rb", "wb", "ab"};
  return std::fopen(native.c_str(), modes[static_cast<int>(how)]);
#endif
}

int seek_to(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    errno = EINVAL;
    return -1;
  }
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
  static_assert(sizeof(off_t) >= 8, "files of more than 2 GiB need a 64-bit off_t");
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

}  // namespace

std::error_code c_file::open(const std::string& path, mode how) {
  close();
  errno = 0;
#ifdef _WIN32
  _doserrno = 0;
#endif
  file_ = open_file(path, how);
  position_ = 0;
  if (file_ != nullptr) return {};
#ifdef _WIN32
  // The Windows C runtime turns the system's reason into an errno of its own and loses much on
  // the way: a file that another program holds open comes out as "Permission denied". The
  // system's own error, which the runtime keeps beside errno, says what happened.
  if (_doserrno != 0) return std::error_code(static_cast<int>(_doserrno), windows_error_category());
#endif
  return reason_of_failure();
}

c_file::~c_file() {
  if (file_ != nullptr) std::fclose(file_);
}

std::error_code c_file::read_at(std::uint64_t offset, char* out, std::size_t length) {
  errno = 0;
  if (offset != position_) {
    if (seek_to(file_, offset) != 0) return reason_of_failure();
    position_ = offset;
  }
  const std::size_t got = std::fread(out, 1, length, file_);
  position_ += got;
  if (got == length) return {};
  if (std::ferror(file_)) {
    const auto reason = reason_of_failure();
    std::clearerr(file_);
    position_ = std::numeric_limits<std::uint64_t>::max();  // unknown: seek next time
    return reason;
  }
  std::clearerr(file_);
  return std::make_error_code(std::errc::io_error);
}

std::error_code c_file::write(const char* text, std::size_t length) {
  errno = 0;
  if (std::fwrite(text, 1, length, file_) != length) return reason_of_failure();
  return {};
}

std::error_code c_file::close() {
  if (file_ == nullptr) return {};
  errno = 0;
  std::FILE* const file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) return reason_of_failure();
  return {};
}

}  // namespace motion
