#pragma once

#include <filesystem>
#include <string>
#include <system_error>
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

// The tab-separated cells of one line of a text or summary file, empty cells included.
std::vector<std::string> cells_of(const std::string& line);

// The system's own words for an error, as messages carry them.
inline std::string reason(std::errc error) { return std::make_error_code(error).message(); }

// Why a folder made read-only cannot show here that it keeps new files out, or "": on Windows its
// read-only attribute does not (and Wine enforces no access control lists), and permission bits
// do not stop root. A test of such a folder skips with these words.
std::string read_only_folder_untestable();

// Why a file cannot be opened, in the words of the system the tests run on, as messages carry
// them: POSIX's reasons, or on Windows the system's own (the C runtime's would hide them).
enum class open_failure {
  folder_in_the_way,  // a folder has the file's name
  no_such_file,
  no_such_folder,  // a folder on the way to it is missing
  held_open,       // another program holds it open without sharing it (Windows only)
};
std::string reason(open_failure failure);

}  // namespace motion::test
