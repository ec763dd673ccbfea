/*
 * Finds, replaces and compares file extensions purely on the text of a path, without touching the
 * disk.
 */
#include "files/file_name.h"

#include <algorithm>

namespace motion {

std::string_view extension_of(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  // In "a.b/c" the last dot belongs to a folder, so there is no extension.
  if (dot == std::string_view::npos || dot < name_start) return {};
  // Leading dots are part of the name: ".profile" has no extension, ".a.txt" has ".txt".
  const std::size_t first_non_dot = path.find_first_not_of('.', name_start);
  if (first_non_dot >= dot) return {};
  return path.substr(dot);
}

std::string with_extension(std::string_view path, std::string_view extension) {
  std::string result(path.substr(0, path.size() - extension_of(path).size()));
  result += extension;
  return result;
}

bool has_extension(std::string_view path, std::string_view extension) {
  const std::string_view own = extension_of(path);
  // Folds ASCII letters only, whatever the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(own, extension, {}, lower, lower);
}

}  // namespace motion
