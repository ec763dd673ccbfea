#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "export/motion_table.h"
#include "figures/motion_figures.h"

namespace motion {

// Writes the rows between two cursors, `first_row` to `last_row` (both included, in either
// order), at `path` as a text file of the export's own form: line 1 the sample rate of the
// recording the selection begins in (of `fallback_rate`, the first chosen file's, where that
// recording has no usable one), the header of all of `table`'s columns, then the rows as the
// export writes them. A chosen recording is never overwritten. Throws export_error naming the
// file and what is wrong.
void write_selection_text_file(const std::string& path, const motion_table& table,
                               const std::vector<recording_rows>& recordings, std::size_t first_row,
                               std::size_t last_row, double fallback_rate);

// The recording that holds `row`, or nullptr.
const recording_rows* recording_holding(const std::vector<recording_rows>& recordings,
                                        std::size_t row);

}  // namespace motion
