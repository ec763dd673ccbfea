/*
 * Converts UTF-8 names to paths and errno to text.
 */
#include "export/file_path.h"

#include <cerrno>
#include <cstring>

namespace motion {

std::filesystem::path to_fs_path(const std::string& utf8_path) {
  // As char8_t the bytes are read as UTF-8, not in the native narrow encoding.
  const std::u8string text(utf8_path.begin(), utf8_path.end());
  return std::filesystem::path(text);
}

std::string last_system_error() { return std::strerror(errno); }

}  // namespace motion
