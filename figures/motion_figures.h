#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "export/motion_table.h"

namespace motion {

// The tolerance a displacement is checked against unless the user sets another (millimetres, the
// motion channels' units).
inline constexpr double default_tolerance = 2.0;

// One recording's stretch of the combined table, as the export run read it.
struct recording_rows {
  std::string name;               // the path as given
  std::size_t first_row = 0;      // its rows are [first_row, first_row + row_count)
  std::size_t row_count = 0;
  std::optional<double> sampling_frequency;  // its own SamplingFrequency, where it has a usable one
};

// The figures of one motion axis (or of the 3D displacement, axis "3D") over one group of rows.
// A figure that does not exist (no values, fewer than two for a slope, a column the 3D row does not
// have) is empty. Definitions: README, "Motion figures".
struct axis_figures {
  std::string recording;  // the recording's name, or "all", or "selection"
  std::string axis;       // the column's label, or "3D"
  std::size_t samples = 0;
  std::optional<double> reference, min, max, peak_to_peak, mean, sd, rms, median_abs, p95_abs,
      max_abs, largest_step, drift_per_min, outside_percent;
};

// The figures of every recording, one row per motion column of `table` in its order and then
// "3D", recordings in `recordings`' order, then the same rows for "all" of them together.
std::vector<axis_figures> recording_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            double tolerance);

// The figures of rows `first_row` to `last_row` (both included; they may cross from one recording
// into the next), named "selection": displacements against each row's own recording's reference,
// steps never across a join.
std::vector<axis_figures> selection_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            std::size_t first_row, std::size_t last_row,
                                            double tolerance);

}  // namespace motion
