/*
 * Converts between the tool's UTF-8 path text and the platform's forms.
 */
#include "files/file_path.h"

#include <algorithm>

namespace motion {

std::filesystem::path to_fs_path(const std::string& utf8_path) {
  // Only char8_t text is sure to be read as UTF-8 by the path constructor.
  const std::u8string text(utf8_path.begin(), utf8_path.end());
  return std::filesystem::path(text);
}

std::string native_separators(std::string utf8_path) {
#ifdef _WIN32
  std::replace(utf8_path.begin(), utf8_path.end(), '/', '\\');
#endif
  return utf8_path;
}

}  // namespace motion
