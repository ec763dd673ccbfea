/*
 * Turns rows of figures into tab-separated text and saves it, building the whole text before the
 * file is opened, so a failure while formatting leaves an existing file untouched.
 */
#include "figures/summary_file.h"

#include "export/line_ending.h"
#include "files/c_file.h"
#include "files/export_error.h"

namespace motion {
namespace {

std::string summary_line(const axis_figures& row) {
  std::string line;
  for (const figure_column& column : figure_columns) {
    // Tells the first column by its address, which works only because the loop binds by reference.
    if (&column != &figure_columns[0]) line += '\t';
    line += figure_in_file(row, column);
  }
  return line;
}

}  // namespace

std::vector<std::string> summary_lines(std::span<const axis_figures> figures) {
  std::vector<std::string> lines = {std::string(summary_header)};
  for (const auto& row : figures) lines.push_back(summary_line(row));
  return lines;
}

void write_summary_file(const std::string& path, std::span<const axis_figures> figures) {
  std::string text;
  for (const auto& line : summary_lines(figures)) {
    text += line;
    text += line_ending;
  }
  c_file file;
  std::error_code error = file.open(path, c_file::mode::create);
  if (error) throw export_error(path + ": cannot create the summary file: " + error.message());
  error = file.write(text.data(), text.size());
  // Buffered bytes may reach the disk only at the close, so its error counts as a failed write.
  if (!error) error = file.close();
  if (error) throw export_error(path + ": cannot write the summary file: " + error.message());
}

}  // namespace motion
