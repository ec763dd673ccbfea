/*
 * Writes the text export in two steps, in this order: start_text_file empties the file and writes
 * the rate line, then append_text_table reopens it to add header and rows. Only the path links the
 * two. A failed open, write or close becomes an export_error that names it.
 */
#include "export/motion_text_file.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "export/row_block_writer.h"
#include "files/c_file.h"
#include "files/export_error.h"

namespace motion {
namespace {

void check_written(const std::error_code& error, const std::string& path) {
  if (error)
    throw export_error(path + ": cannot write the text file: " + error.message(),
                       error_kind::output);
}

void write_text(c_file& file, std::string_view text, const std::string& path) {
  check_written(file.write(text.data(), text.size()), path);
}

}  // namespace

std::string sample_rate_line(double rate) {
  // Every digit of the integer part, however large; adding 0.0 turns -0 into 0.
  const double integer_part = std::trunc(rate) + 0.0;
  // The largest double has 309 integer digits, so the text fits even with a sign.
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, integer_part, std::chars_format::fixed, 0);
  // A rate of 99.9 gives "Samples_per_second=99"; -0.5 truncates to -0 and gives 0.
  return "Samples_per_second=" + std::string(digits, result.ptr);
}

void start_text_file(const std::string& path, const std::function<double()>& sample_rate) {
  c_file file;
  if (const auto error = file.open(path, c_file::mode::create))
    throw export_error(path + ": cannot create the text file: " + error.message(),
                       error_kind::output);
  // Asked only after the open succeeds, so a file that cannot be created is reported first.
  const std::string line = sample_rate_line(sample_rate());
  write_text(file, line, path);
  write_text(file, line_ending, path);
  check_written(file.close(), path);
}

void append_text_table(const std::string& path, const motion_table& table) {
  c_file file;
  if (const auto error = file.open(path, c_file::mode::append))
    throw export_error(path + ": cannot open the text file for appending: " + error.message(),
                       error_kind::output);

  const auto& columns = table.columns();
  std::string header;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) header += '\t';
    header += columns[c].label;
  }
  header += line_ending;
  write_text(file, header, path);

  // If write_text throws here, write_row_blocks stops and joins its workers before the
  // export_error goes on.
  write_row_blocks(table, plan_for(table),
                   [&](std::string_view block) { write_text(file, block, path); });
  check_written(file.close(), path);
}

}  // namespace motion
