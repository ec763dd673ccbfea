#include "export/motion_text_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "export/export_error.h"
#include "export/file_path.h"
#include "export/number_format.h"

namespace motion {
namespace {

// Rows are formatted into this much memory before each write to the file.
constexpr std::size_t chunk_bytes = 1 << 20;

void check_written(std::ofstream& file, const std::string& path) {
  if (!file) throw export_error(path + ": cannot write the text file: " + last_system_error());
}

}  // namespace

std::string sample_rate_line(double rate) {
  // Every digit of the integer part, however large; adding 0.0 turns -0 into 0.
  const double integer_part = std::trunc(rate) + 0.0;
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, integer_part, std::chars_format::fixed, 0);
  return "Samples_per_second=" + std::string(digits, result.ptr);
}

void start_text_file(const std::string& path, const std::function<double()>& sample_rate) {
  std::ofstream file(to_fs_path(path), std::ios::binary | std::ios::trunc);
  if (!file) throw export_error(path + ": cannot create the text file: " + last_system_error());
  const std::string line = sample_rate_line(sample_rate());
  file << line << line_ending;
  file.close();
  check_written(file, path);
}

void append_text_table(const std::string& path, const motion_table& table) {
  std::ofstream file(to_fs_path(path), std::ios::binary | std::ios::app);
  if (!file)
    throw export_error(path + ": cannot open the text file for appending: " + last_system_error());

  const auto& columns = table.columns();
  std::string header;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) header += '\t';
    header += columns[c].label;
  }
  header += line_ending;
  file.write(header.data(), static_cast<std::streamsize>(header.size()));

  std::vector<const double*> values;
  for (const auto& column : columns) values.push_back(column.values.data());

  const std::size_t longest_row = columns.size() * (max_number_chars + 1) + line_ending.size();
  std::vector<char> buffer(chunk_bytes + longest_row);
  char* out = buffer.data();
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c > 0) *out++ = '\t';
      const double value = values[c][row];
      if (!is_missing(value)) out = write_number(out, value);
    }
    for (char ch : line_ending) *out++ = ch;
    if (static_cast<std::size_t>(out - buffer.data()) >= chunk_bytes) {
      file.write(buffer.data(), out - buffer.data());
      check_written(file, path);
      out = buffer.data();
    }
  }
  file.write(buffer.data(), out - buffer.data());
  file.close();
  check_written(file, path);
}

}  // namespace motion
