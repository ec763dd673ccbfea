#include "figures/motion_figures.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace motion {
namespace {

constexpr std::string_view axis_3d = "3D";

// A rate that times can be divided by: finite and above zero.
std::optional<double> usable_rate(const std::optional<double>& rate) {
  if (rate && std::isfinite(*rate) && *rate > 0) return rate;
  return std::nullopt;
}

// One recording's rows within a group of rows: table rows [begin, end) of the recording that
// starts at `recording_first`, with that recording's references (one per column of the table).
struct segment {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t recording_first = 0;
  const std::vector<std::optional<double>>* references = nullptr;
};

// The rows one set of figures is about. Steps are never taken across segments; the drift exists
// only with a rate, and the reference is shown only for a whole recording.
struct row_group {
  std::string name;
  std::vector<segment> segments;
  std::optional<double> drift_rate;
  bool whole_recording = false;
};

// The value at position (n - 1) * numerator / denominator of the sorted `values`, linearly
// interpolated between its neighbours; `values` is reordered and must not be empty. Values before
// `from` are known to be no larger than any from there on (an earlier, lower percentile's
// selection), so the search starts there. The position is worked out in integers: (n - 1) * q
// in doubles could land a hair beside a whole number.
double percentile(std::vector<double>& values, std::size_t from, std::size_t numerator,
                  std::size_t denominator) {
  const std::size_t scaled = (values.size() - 1) * numerator;
  const std::size_t k = scaled / denominator;
  const std::size_t remainder = scaled % denominator;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from), at, values.end());
  const double low = *at;
  if (remainder == 0) return low;
  // The next value in sorted order is the least of those after position k.
  const double high = *std::min_element(at + 1, values.end());
  return low + static_cast<double>(remainder) / static_cast<double>(denominator) * (high - low);
}

// The figures of |d| (or of D) that need their order: median, 95th percentile, maximum.
void set_order_figures(axis_figures& figures, std::vector<double>& magnitudes) {
  if (magnitudes.empty()) return;
  figures.median_abs = percentile(magnitudes, 0, 1, 2);
  const std::size_t median_position = (magnitudes.size() - 1) / 2;
  figures.p95_abs = percentile(magnitudes, median_position, 95, 100);
  figures.max_abs = *std::max_element(
      magnitudes.begin() + static_cast<std::ptrdiff_t>((magnitudes.size() - 1) * 95 / 100),
      magnitudes.end());
}

// The one rule for being outside the tolerance: strictly beyond it.
bool outside(double magnitude, double tolerance) { return magnitude > tolerance; }

std::optional<double> outside_percent(std::span<const double> magnitudes, double tolerance) {
  if (magnitudes.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const double magnitude : magnitudes) count += outside(magnitude, tolerance) ? 1 : 0;
  return 100.0 * static_cast<double>(count) / static_cast<double>(magnitudes.size());
}

// The reference of each column for the recording: the median of the values present among its
// first N rows, N = max(1, floor(rate)), or its first row alone without a usable rate.
std::vector<std::optional<double>> references_of(const motion_table& table,
                                                 const recording_rows& recording) {
  std::size_t first_second = 1;
  if (const auto rate = usable_rate(recording.sampling_frequency))
    first_second = *rate >= static_cast<double>(recording.row_count)
                       ? recording.row_count
                       : std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(*rate)));
  first_second = std::min(first_second, recording.row_count);

  std::vector<std::optional<double>> references;
  std::vector<double> present;
  for (const auto& column : table.columns()) {
    present.clear();
    for (std::size_t row = recording.first_row; row < recording.first_row + first_second; ++row)
      if (!is_missing(column.values[row])) present.push_back(column.values[row]);
    references.push_back(present.empty() ? std::nullopt
                                         : std::optional(percentile(present, 0, 1, 2)));
  }
  return references;
}

// Calls `each(magnitude)` with |d| of every value of the column in the group whose recording has
// a reference for it, in row order.
template <typename each_magnitude>
void for_each_displacement(const motion_table& table, const row_group& group, std::size_t column,
                           each_magnitude&& each) {
  const std::vector<double>& values = table.columns()[column].values;
  for (const segment& part : group.segments) {
    const std::optional<double> reference = (*part.references)[column];
    if (!reference) continue;
    for (std::size_t row = part.begin; row < part.end; ++row)
      if (!is_missing(values[row])) each(std::abs(values[row] - *reference));
  }
}

// Calls `each(squared)` with D^2 = dHF^2 + dAP^2 + dLR^2 of every row of the group with all three
// motion columns present, whose recording has all three references, in row order.
template <typename each_squared>
void for_each_displacement_3d(const motion_table& table, const row_group& group,
                              each_squared&& each) {
  const auto& columns = table.columns();
  const double* x = columns[0].values.data();
  const double* y = columns[1].values.data();
  const double* z = columns[2].values.data();
  for (const segment& part : group.segments) {
    const auto& references = *part.references;
    if (!references[0] || !references[1] || !references[2]) continue;
    const double rx = *references[0], ry = *references[1], rz = *references[2];
    for (std::size_t row = part.begin; row < part.end; ++row) {
      if (is_missing(x[row]) || is_missing(y[row]) || is_missing(z[row])) continue;
      const double dx = x[row] - rx, dy = y[row] - ry, dz = z[row] - rz;
      each(dx * dx + dy * dy + dz * dz);
    }
  }
}

// Means and squared deviations are taken a block of values at a time: within a block about the
// block's own mean, then merged into the running totals by Welford's update for a group of values
// (Chan, Golub and LeVeque's form of it). That is as stable as the update value by value, and
// needs no division per value.
constexpr std::size_t block_size = 1024;

// Count, mean and sum of squared deviations of values y, and with `with_x` the same of x and the
// co-moment sum((x - mean x) (y - mean y)), for a least-squares line of y against x.
template <bool with_x>
struct moments {
  double n = 0, mean_y = 0, squares_y = 0, mean_x = 0, squares_x = 0, co_moment = 0;

  void add_block(const double* y, const double* x, std::size_t count) {
    if (count == 0) return;
    const double size = static_cast<double>(count);
    double sum_y = 0, sum_x = 0;
    for (std::size_t i = 0; i < count; ++i) {
      sum_y += y[i];
      if constexpr (with_x) sum_x += x[i];
    }
    const double block_mean_y = sum_y / size, block_mean_x = sum_x / size;
    double block_squares_y = 0, block_squares_x = 0, block_co_moment = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double dy = y[i] - block_mean_y;
      block_squares_y += dy * dy;
      if constexpr (with_x) {
        const double dx = x[i] - block_mean_x;
        block_squares_x += dx * dx;
        block_co_moment += dx * dy;
      }
    }
    const double total = n + size;
    const double weight = n * size / total;
    const double delta_y = block_mean_y - mean_y;
    mean_y += delta_y * (size / total);
    squares_y += block_squares_y + delta_y * delta_y * weight;
    if constexpr (with_x) {
      const double delta_x = block_mean_x - mean_x;
      mean_x += delta_x * (size / total);
      squares_x += block_squares_x + delta_x * delta_x * weight;
      co_moment += block_co_moment + delta_x * delta_y * weight;
    }
    n = total;
  }
};

// The mean of many values, added one at a time: their sum a block at a time, each block's mean
// merged into the running mean by Welford's update for a group.
class running_mean {
 public:
  void add(double value) {
    sum_ += value;
    if (++count_ == block_size) flush();
  }
  double value() {
    flush();
    return mean_;
  }

 private:
  void flush() {
    if (count_ == 0) return;
    total_ += count_;
    mean_ += (sum_ / static_cast<double>(count_) - mean_) *
             (static_cast<double>(count_) / static_cast<double>(total_));
    sum_ = 0;
    count_ = 0;
  }
  double sum_ = 0, mean_ = 0;
  std::size_t count_ = 0, total_ = 0;
};

// The rows of all segments of the group, for reserving room for their values.
std::size_t rows_in(const row_group& group) {
  std::size_t rows = 0;
  for (const segment& part : group.segments) rows += part.end - part.begin;
  return rows;
}

// The figures of one column over the group. `magnitudes` is room for |d|, reused between calls.
template <bool with_drift>
axis_figures column_figures(const motion_table& table, const row_group& group, std::size_t column,
                            double tolerance, std::vector<double>& magnitudes) {
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = table.columns()[column].label;
  const std::vector<double>& values = table.columns()[column].values;

  // Values: their moments, and for the drift those of the row index within the recording with
  // them (least squares on centred time), a block of present values at a time.
  moments<with_drift> sums;
  double block_values[block_size], block_index[block_size];
  std::size_t n = 0;
  double low = 0, high = 0, step = -1;
  for (const segment& part : group.segments) {
    double previous = missing_value;  // the row before, within this recording
    for (std::size_t start = part.begin; start < part.end; start += block_size) {
      const std::size_t stop = std::min(part.end, start + block_size);
      std::size_t count = 0;
      for (std::size_t row = start; row < stop; ++row) {
        const double value = values[row];
        if (is_missing(value)) {
          previous = missing_value;
          continue;
        }
        if (n + count == 0) low = high = value;
        low = std::min(low, value);
        high = std::max(high, value);
        if (!is_missing(previous)) step = std::max(step, std::abs(value - previous));
        previous = value;
        block_values[count] = value;
        if constexpr (with_drift)
          block_index[count] = static_cast<double>(row - part.recording_first);
        ++count;
      }
      sums.add_block(block_values, block_index, count);
      n += count;
    }
  }
  figures.samples = n;
  if (n == 0) return figures;
  if (group.whole_recording) figures.reference = (*group.segments.front().references)[column];
  figures.min = low;
  figures.max = high;
  figures.peak_to_peak = high - low;
  figures.mean = sums.mean_y;
  figures.sd = std::sqrt(sums.squares_y / static_cast<double>(n));
  if (step >= 0) figures.largest_step = step;
  if constexpr (with_drift)
    if (n >= 2 && sums.squares_x > 0)
      // The slope per row; a row lasts 1 / (rate * 60) minutes.
      figures.drift_per_min = sums.co_moment / sums.squares_x * (*group.drift_rate * 60.0);

  // Displacements: the mean of d^2, then their order.
  magnitudes.clear();
  magnitudes.reserve(rows_in(group));
  running_mean mean_square;
  for_each_displacement(table, group, column, [&](double magnitude) {
    magnitudes.push_back(magnitude);
    mean_square.add(magnitude * magnitude);
  });
  if (magnitudes.empty()) return figures;
  figures.rms = std::sqrt(mean_square.value());
  figures.outside_percent = outside_percent(magnitudes, tolerance);
  set_order_figures(figures, magnitudes);
  return figures;
}

axis_figures figures_3d(const motion_table& table, const row_group& group, double tolerance,
                        std::vector<double>& magnitudes) {
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = axis_3d;
  if (table.columns().size() < 3) return figures;
  const auto& columns = table.columns();
  const double* x = columns[0].values.data();
  const double* y = columns[1].values.data();
  const double* z = columns[2].values.data();

  std::size_t n = 0;
  double squared_step = -1;  // the largest step's square: the root of the largest is the largest
  for (const segment& part : group.segments) {
    bool previous = false;  // whether the row before, within this recording, has all three
    for (std::size_t row = part.begin; row < part.end; ++row) {
      if (is_missing(x[row]) || is_missing(y[row]) || is_missing(z[row])) {
        previous = false;
        continue;
      }
      ++n;
      if (previous) {
        const double sx = x[row] - x[row - 1], sy = y[row] - y[row - 1], sz = z[row] - z[row - 1];
        squared_step = std::max(squared_step, sx * sx + sy * sy + sz * sz);
      }
      previous = true;
    }
  }
  figures.samples = n;
  if (squared_step >= 0) figures.largest_step = std::sqrt(squared_step);

  magnitudes.clear();
  magnitudes.reserve(rows_in(group));
  running_mean mean, mean_square;
  for_each_displacement_3d(table, group, [&](double squared) {
    const double magnitude = std::sqrt(squared);
    magnitudes.push_back(magnitude);
    mean.add(magnitude);
    mean_square.add(squared);
  });
  if (magnitudes.empty()) return figures;
  figures.mean = mean.value();
  figures.rms = std::sqrt(mean_square.value());
  figures.outside_percent = outside_percent(magnitudes, tolerance);
  set_order_figures(figures, magnitudes);
  return figures;
}

void add_group_figures(std::vector<axis_figures>& rows, const motion_table& table,
                       const row_group& group, double tolerance, std::vector<double>& magnitudes) {
  for (std::size_t column = 0; column < table.columns().size(); ++column)
    rows.push_back(group.drift_rate
                       ? column_figures<true>(table, group, column, tolerance, magnitudes)
                       : column_figures<false>(table, group, column, tolerance, magnitudes));
  rows.push_back(figures_3d(table, group, tolerance, magnitudes));
}

void add_group_outside_percents(std::vector<std::optional<double>>& percents,
                                const motion_table& table, const row_group& group,
                                double tolerance) {
  const auto add = [&](const auto& for_each, auto magnitude_of) {
    std::size_t count = 0, outside_count = 0;
    for_each([&](double value) {
      ++count;
      outside_count += outside(magnitude_of(value), tolerance) ? 1 : 0;
    });
    percents.push_back(count == 0 ? std::nullopt
                                  : std::optional(100.0 * static_cast<double>(outside_count) /
                                                  static_cast<double>(count)));
  };
  for (std::size_t column = 0; column < table.columns().size(); ++column)
    add([&](auto&& each) { for_each_displacement(table, group, column, each); },
        [](double magnitude) { return magnitude; });
  if (table.columns().size() < 3)
    percents.push_back(std::nullopt);
  else
    add([&](auto&& each) { for_each_displacement_3d(table, group, each); },
        [](double squared) { return std::sqrt(squared); });
}

// Each recording's references, and the groups: every recording, then all of them together.
struct recording_groups {
  std::vector<std::vector<std::optional<double>>> references;
  std::vector<row_group> groups;
};

// The recordings clipped to the table, so that a stale list cannot read beyond it.
std::vector<recording_rows> within_table(const motion_table& table,
                                         const std::vector<recording_rows>& recordings) {
  std::vector<recording_rows> clipped = recordings;
  for (auto& recording : clipped) {
    recording.first_row = std::min(recording.first_row, table.row_count());
    recording.row_count = std::min(recording.row_count, table.row_count() - recording.first_row);
  }
  return clipped;
}

recording_groups groups_of_recordings(const motion_table& table,
                                      const std::vector<recording_rows>& recordings) {
  recording_groups result;
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording));
  row_group all{"all", {}, std::nullopt, false};
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    const segment rows{recording.first_row, recording.first_row + recording.row_count,
                       recording.first_row, &result.references[i]};
    result.groups.push_back(
        {recording.name, {rows}, usable_rate(recording.sampling_frequency), true});
    all.segments.push_back(rows);
  }
  result.groups.push_back(std::move(all));
  return result;
}

recording_groups selection_group(const motion_table& table,
                                 const std::vector<recording_rows>& recordings,
                                 std::size_t first_row, std::size_t last_row) {
  recording_groups result;
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording));
  row_group selection{"selection", {}, std::nullopt, false};
  const std::size_t last = std::max(first_row, last_row);
  const std::size_t end = last < table.row_count() ? last + 1 : table.row_count();
  const std::size_t begin = std::min(std::min(first_row, last_row), end);
  std::optional<double> rate;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    const std::size_t from = std::max(begin, recording.first_row);
    const std::size_t to = std::min(end, recording.first_row + recording.row_count);
    if (from >= to) continue;
    selection.segments.push_back({from, to, recording.first_row, &result.references[i]});
    rate = usable_rate(recording.sampling_frequency);
  }
  if (selection.segments.size() == 1) selection.drift_rate = rate;
  result.groups.push_back(std::move(selection));
  return result;
}

}  // namespace

std::vector<recording_rows> recording_rows_of(const std::vector<file_rows>& files,
                                              std::size_t row_count) {
  std::vector<recording_rows> recordings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t first = std::min(files[i].first_row, row_count);
    const std::size_t end =
        i + 1 < files.size() ? std::clamp(files[i + 1].first_row, first, row_count) : row_count;
    recordings.push_back({files[i].path, first, end - first, files[i].sampling_frequency});
  }
  return recordings;
}

std::vector<axis_figures> recording_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            double tolerance) {
  const auto clipped = within_table(table, recordings);
  const auto groups = groups_of_recordings(table, clipped);
  std::vector<axis_figures> rows;
  std::vector<double> magnitudes;
  for (const auto& group : groups.groups)
    add_group_figures(rows, table, group, tolerance, magnitudes);
  return rows;
}

std::vector<axis_figures> selection_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            std::size_t first_row, std::size_t last_row,
                                            double tolerance) {
  std::vector<axis_figures> rows;
  const auto clipped = within_table(table, recordings);
  const auto groups = selection_group(table, clipped, first_row, last_row);
  std::vector<double> magnitudes;
  add_group_figures(rows, table, groups.groups.front(), tolerance, magnitudes);
  return rows;
}

std::vector<std::optional<double>> recording_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, double tolerance) {
  const auto clipped = within_table(table, recordings);
  const auto groups = groups_of_recordings(table, clipped);
  std::vector<std::optional<double>> percents;
  for (const auto& group : groups.groups)
    add_group_outside_percents(percents, table, group, tolerance);
  return percents;
}

std::vector<std::optional<double>> selection_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, std::size_t first_row,
    std::size_t last_row, double tolerance) {
  std::vector<std::optional<double>> percents;
  const auto clipped = within_table(table, recordings);
  const auto groups = selection_group(table, clipped, first_row, last_row);
  add_group_outside_percents(percents, table, groups.groups.front(), tolerance);
  return percents;
}

}  // namespace motion
