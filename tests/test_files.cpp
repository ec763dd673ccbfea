#include "tests/test_files.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "export/file_path.h"
#include "export/line_ending.h"

namespace motion::test {

temp_folder::temp_folder() {
  static std::atomic<int> counter{0};
  root_ = std::filesystem::temp_directory_path() /
          ("motion-export-test-" + std::to_string(std::random_device{}()) + "-" +
           std::to_string(counter++));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

temp_folder::~temp_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string temp_folder::path(const std::string& name) const {
  const auto text = (root_ / to_fs_path(name)).u8string();
  return std::string(text.begin(), text.end());
}

std::string read_file(const std::string& path) {
  std::ifstream file(to_fs_path(path), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(to_fs_path(path), std::ios::binary) << content;
}

std::string text_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + std::string(line_ending);
  return text;
}

}  // namespace motion::test
