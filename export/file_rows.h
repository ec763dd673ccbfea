#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace motion {

// Where a chosen file's samples lie in the combined table: from `first_row` up to the next file's
// first row, or to the end of the table for the last file. A file that added no rows (no motion
// channel, or no samples) starts where the next one starts.
struct file_rows {
  std::string path;  // as chosen
  std::size_t first_row = 0;
  // The file's own SamplingFrequency where it is a finite number above zero; none where it is
  // missing, unreadable, zero or negative (the export needs only the first file's).
  std::optional<double> sampling_frequency = {};
  // The ChannelSensitivity of each of its motion channels in the table, as read: the steps its
  // values resolve, for the places the figures are shown with.
  std::vector<double> channel_sensitivities = {};
  bool operator==(const file_rows&) const = default;
};

}  // namespace motion
