#include "figures/summary_file.h"

#include "export/line_ending.h"
#include "export/number_format.h"
#include "files/c_file.h"
#include "files/export_error.h"
#include "files/quoted_value.h"

namespace motion {
namespace {

// The name as a message shows it, without the quotes around it.
std::string escaped_name(const std::string& name) {
  const std::string quoted = quoted_value(name);
  return quoted.substr(1, quoted.size() - 2);
}

void add_cell(std::string& line, const std::optional<double>& figure) {
  line += '\t';
  if (figure) line += format_number(*figure);
}

std::string summary_line(const axis_figures& row) {
  std::string line = escaped_name(row.recording) + '\t' + escaped_name(row.axis) + '\t' +
                     std::to_string(row.samples);
  for (const auto& figure : {row.reference, row.min, row.max, row.peak_to_peak, row.mean, row.sd,
                             row.rms, row.median_abs, row.p95_abs, row.max_abs, row.largest_step,
                             row.drift_per_min, row.outside_percent})
    add_cell(line, figure);
  return line;
}

}  // namespace

std::vector<std::string> summary_lines(const std::vector<axis_figures>& figures) {
  std::vector<std::string> lines = {std::string(summary_header)};
  for (const auto& row : figures) lines.push_back(summary_line(row));
  return lines;
}

void write_summary_file(const std::string& path, const std::vector<axis_figures>& figures) {
  std::string text;
  for (const auto& line : summary_lines(figures)) {
    text += line;
    text += line_ending;
  }
  c_file file;
  std::error_code error = file.open(path, c_file::mode::create);
  if (error) throw export_error(path + ": cannot create the summary file: " + error.message());
  error = file.write(text.data(), text.size());
  if (!error) error = file.close();
  if (error) throw export_error(path + ": cannot write the summary file: " + error.message());
}

}  // namespace motion
