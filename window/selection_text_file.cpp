/*
 * Writes a selected range of table rows to a text file, finding the sample rate through the
 * recording that holds the first row. The checks on range and path come before the first write, so
 * a refused selection leaves the disk untouched.
 */
#include "window/selection_text_file.h"

#include <algorithm>

#include "export/motion_text_file.h"
#include "files/export_error.h"
#include "files/same_file.h"

namespace motion {

const recording_rows* recording_holding(const std::vector<recording_rows>& recordings,
                                        std::size_t row) {
  // Subtracting after the comparison avoids unsigned wrap: with first_row 100 and row_count 50,
  // row 149 is held and 150 is not.
  for (const auto& recording : recordings)
    if (row >= recording.first_row && row - recording.first_row < recording.row_count)
      return &recording;
  return nullptr;
}

void write_selection_text_file(const std::string& path, const motion_table& table,
                               const std::vector<recording_rows>& recordings, std::size_t first_row,
                               std::size_t last_row, double fallback_rate) {
  if (first_row > last_row) std::swap(first_row, last_row);
  if (last_row >= table.row_count())
    throw export_error(path + ": the selection ends at row " + std::to_string(last_row) +
                       ", beyond the " + std::to_string(table.row_count()) + " rows there are");
  for (const auto& recording : recordings)
    if (same_file(recording.name, path))
      throw export_error(recording.name +
                         ": this chosen file is also where the selection would be written (" +
                         path + "); nothing was written");
  const recording_rows* first = recording_holding(recordings, first_row);
  const double rate =
      first && first->sampling_frequency ? *first->sampling_frequency : fallback_rate;
  start_text_file(path, [rate] { return rate; });
  // The end passed is one past the last row: rows 3 to 5 go as 3 and 6.
  append_text_table(path, rows_of(table, first_row, last_row + 1));
}

}  // namespace motion
