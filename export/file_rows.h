#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace motion {

// The unit one motion channel of a file records for its values.
struct channel_unit {
  std::string label;                // the channel's label: its column in the table
  std::optional<std::string> unit;  // "mm"; none where the file records no unit
  bool operator==(const channel_unit&) const = default;
};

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
  // The unit of each of its motion channels in the table, in the same order.
  std::vector<channel_unit> channel_units = {};
  bool operator==(const file_rows&) const = default;
};

}  // namespace motion
