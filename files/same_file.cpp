/*
 * Compares two paths by ever more costly tests: equal text, then the file system's own notion of
 * identity, then full names.
 */
#include "files/same_file.h"

#include <filesystem>
#include <system_error>

#include "files/file_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace motion {
namespace {

// The path is made absolute first, as weakly_canonical may leave a relative one relative. That
// call resolves the part that exists and tidies the rest by text alone, so a file not yet there
// gets a name too.
std::filesystem::path full_name(const std::filesystem::path& path, std::error_code& error) {
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  return std::filesystem::weakly_canonical(absolute, error);
}

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef _WIN32
  // Windows compares file names without regard to case, by the file system's own upper-casing
  // table, which an ordinal case-blind comparison follows.
  const std::wstring& wide_a = a.native();
  const std::wstring& wide_b = b.native();
  return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
#else
  return a == b;
#endif
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto path_a = to_fs_path(a);
  const auto path_b = to_fs_path(b);
  std::error_code error;
  // The error is set aside: with a file missing, the names below decide.
  if (std::filesystem::equivalent(path_a, path_b, error)) return true;
  std::error_code error_a, error_b;
  const auto full_a = full_name(path_a, error_a);
  const auto full_b = full_name(path_b, error_b);
  if (error_a || error_b) return false;
  return same_name(full_a, full_b);
}

}  // namespace motion
