/*
 * Gives tests scratch folders, whole-file reading and writing, and the texts they compare results
 * with. Paths travel as UTF-8 strings and become file system paths only where a file is touched.
 * Files are read and written in binary, so text_lines can be compared with a file's content byte
 * for byte, line endings included.
 */
#include "tests/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "export/line_ending.h"
#include "files/file_path.h"
#include "files/windows_error.h"

namespace motion::test {

std::string read_only_folder_untestable() {
#ifdef _WIN32
  return "not on Windows: a folder's read-only attribute does not keep files out of it there, and "
         "Wine enforces no access control lists";
#else
  if (geteuid() == 0)
    return "running as root, whom permission bits do not stop: a read-only folder still takes new "
           "files (the tests of a folder that takes no file cover root)";
  return {};
#endif
}

temp_folder::temp_folder() {
  // Shared by all instances: the counter tells apart folders within one process, the random number
  // those of test programs running side by side.
  static std::atomic<int> counter{0};
  root_ = std::filesystem::temp_directory_path() /
          ("motion-export-test-" + std::to_string(std::random_device{}()) + "-" +
           std::to_string(counter++));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

temp_folder::~temp_folder() {
  // The overload with an error code keeps a failed removal, such as of a file still open on
  // Windows, from throwing out of the destructor, which would end the program.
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
  // A file that cannot be opened gives "", just as an empty one does.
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

std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  // Each tab closes a cell, so "a\t\tb" gives "a", "" and "b".
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(line.substr(start, tab - start));
  // What follows the last tab is a cell even when empty: "a\t" gives two cells, and an empty line
  // gives one.
  cells.push_back(line.substr(start));
  return cells;
}

std::string reason(open_failure failure) {
#ifdef _WIN32
  int code = ERROR_ACCESS_DENIED;
  switch (failure) {
    case open_failure::folder_in_the_way:
      break;
    case open_failure::no_such_file:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case open_failure::no_such_folder:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case open_failure::held_open:
      code = ERROR_SHARING_VIOLATION;
      break;
  }
  return std::error_code(code, windows_error_category()).message();
#else
  switch (failure) {
    case open_failure::folder_in_the_way:
      return reason(std::errc::is_a_directory);
    case open_failure::no_such_file:
    // POSIX reports a missing file and a missing folder on the way with the same error.
    case open_failure::no_such_folder:
      return reason(std::errc::no_such_file_or_directory);
    // Leaves the switch for the throw below, as no POSIX error matches.
    case open_failure::held_open:
      break;
  }
  throw std::logic_error("POSIX systems have no files held open without sharing");
#endif
}

}  // namespace motion::test
