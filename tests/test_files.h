#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace motion::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  // A path in the folder, as UTF-8 text.
  std::string path(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// The lines joined with the platform's text line ending, each line ended by it.
std::string text_lines(const std::vector<std::string>& lines);

}  // namespace motion::test
