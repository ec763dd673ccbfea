#include "files/file_path.h"

namespace motion {

std::filesystem::path to_fs_path(const std::string& utf8_path) {
  const std::u8string text(utf8_path.begin(), utf8_path.end());
  return std::filesystem::path(text);
}

}  // namespace motion
