#pragma once

// The passes of the motion figures over the table's columns: the rows a set of figures is about,
// what one pass over a column (or over all three for 3D) finds a block of rows at a time, the
// blocks of magnitudes handed to the percentiles' second pass. Internal to the figures library;
// the columns run side by side through parallel_for (files/parallel_for.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/motion_table.h"
#include "figures/bucket_percentiles.h"
#include "figures/figure_moments.h"
#include "figures/lanes.h"

namespace motion::detail {

// The one rule for being outside the tolerance: strictly beyond it.
inline bool outside(double magnitude, double tolerance) { return magnitude > tolerance; }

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

// What one pass learns of the magnitudes (|d|, or D for 3D) of a group: their count, the mean of
// them and of their squares, how many are outside the tolerance, the largest, and how many of
// their keys (|d|, or D^2) fall into each bucket. Groups of rows merge.
struct magnitudes_seen {
  std::size_t count = 0, outside_count = 0;
  running_mean mean, mean_square;
  double largest = 0;
  bucket_counts buckets = bucket_counts(bucket_count);

  // `averaged`: whether the mean of the magnitudes is wanted (it is a figure of D alone).
  void add_block(const double* magnitudes, const double* squares, const double* keys,
                 std::size_t size, double tolerance, bool averaged) {
    if (size == 0) return;
    const double sum =
        averaged ? lanes::sum(size, [&](std::size_t i) { return magnitudes[i]; }) : 0.0;
    const double sum_of_squares = lanes::sum(size, [&](std::size_t i) { return squares[i]; });
    const std::size_t beyond =
        lanes::count_if(size, [&](std::size_t i) { return outside(magnitudes[i], tolerance); });
    const double most = lanes::max(largest, size, [&](std::size_t i) { return magnitudes[i]; });
    for (std::size_t i = 0; i < size; ++i) ++buckets[bucket_of(keys[i])];
    count += size;
    outside_count += beyond;
    largest = most;
    mean.add_block(sum, size);
    mean_square.add_block(sum_of_squares, size);
  }
  void merge(const magnitudes_seen& other) {
    count += other.count;
    outside_count += other.outside_count;
    mean.merge(other.mean);
    mean_square.merge(other.mean_square);
    largest = std::max(largest, other.largest);
    for (std::size_t i = 0; i < buckets.size(); ++i) buckets[i] += other.buckets[i];
  }
};

// D^2 of rows [start, stop) of the three motion columns x, y, z against references rx, ry, rz,
// written to `squares` for the rows with all three values, in row order; returns their number.
inline std::size_t squares_3d(const double* x, const double* y, const double* z, double rx,
                              double ry, double rz, std::size_t start, std::size_t stop,
                              double* squares) {
  const auto square = [&](std::size_t row) {
    const double dx = x[row] - rx, dy = y[row] - ry, dz = z[row] - rz;
    return dx * dx + dy * dy + dz * dz;
  };
  const auto complete = [&](std::size_t row) {
    return !is_missing(x[row]) && !is_missing(y[row]) && !is_missing(z[row]);
  };
  const std::size_t rows = stop - start;
  if (!std::isnan(lanes::sum(rows, [&](std::size_t i) { return square(start + i) * 0.0; }))) {
    for (std::size_t i = 0; i < rows; ++i) squares[i] = square(start + i);
    return rows;
  }
  std::size_t count = 0;  // each row written, kept only when it has all three values
  for (std::size_t row = start; row < stop; ++row) {
    squares[count] = square(row);
    count += complete(row) ? 1 : 0;
  }
  return count;
}

// Calls `each(keys, count)` with the magnitudes |d| of the column's values in the group whose
// recording has a reference for it, a block of them at a time, in row order.
template <typename each_block>
void for_each_magnitude_block(const motion_table& table, const row_group& group, std::size_t column,
                              each_block&& each) {
  const double* values = table.columns()[column].values.data();
  double block[block_size];
  for (const segment& part : group.segments) {
    const std::optional<double> reference = (*part.references)[column];
    if (!reference) continue;
    for (std::size_t start = part.begin; start < part.end; start += block_size) {
      const std::size_t stop = std::min(part.end, start + block_size);
      std::size_t count = stop - start;
      if (all_present(values + start, count)) {
        for (std::size_t i = 0; i < count; ++i) block[i] = std::abs(values[start + i] - *reference);
      } else {
        count = 0;  // each row written, kept only when it has a value
        for (std::size_t row = start; row < stop; ++row) {
          block[count] = std::abs(values[row] - *reference);
          count += is_missing(values[row]) ? 0 : 1;
        }
      }
      each(static_cast<const double*>(block), count);
    }
  }
}

// Calls `each(squares, count)` with D^2 = dHF^2 + dAP^2 + dLR^2 of the rows of the group with all
// three motion columns present, whose recording has all three references, a block of them at a
// time, in row order.
template <typename each_block>
void for_each_square_3d_block(const motion_table& table, const row_group& group,
                              each_block&& each) {
  if (table.columns().size() < 3) return;
  const auto& columns = table.columns();
  const double* x = columns[0].values.data();
  const double* y = columns[1].values.data();
  const double* z = columns[2].values.data();
  double block[block_size];
  for (const segment& part : group.segments) {
    const auto& references = *part.references;
    if (!references[0] || !references[1] || !references[2]) continue;
    const double rx = *references[0], ry = *references[1], rz = *references[2];
    for (std::size_t start = part.begin; start < part.end; start += block_size) {
      const std::size_t stop = std::min(part.end, start + block_size);
      const std::size_t count = squares_3d(x, y, z, rx, ry, rz, start, stop, block);
      each(static_cast<const double*>(block), count);
    }
  }
}

// What one pass over a column of a group finds: the values' count, extremes, largest step and
// moments, and what it saw of their displacements.
struct column_pass {
  std::size_t n = 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  double step = -1;
  moments sums;
  magnitudes_seen seen;

  void merge(const column_pass& other) {
    n += other.n;
    low = std::min(low, other.low);
    high = std::max(high, other.high);
    step = std::max(step, other.step);
    sums.merge(other.sums);
    seen.merge(other.seen);
  }
};

// One pass over the column's rows of the group; the moments against time only where the group
// has a drift rate.
column_pass pass_over_column(const motion_table& table, const row_group& group, std::size_t column,
                             double tolerance);

// The same for 3D: the rows with all three values, the largest step between neighbours of them
// (its square: the root of the largest is the largest), and their D.
struct pass_3d {
  std::size_t n = 0;
  double squared_step = -1;
  magnitudes_seen seen;

  void merge(const pass_3d& other) {
    n += other.n;
    squared_step = std::max(squared_step, other.squared_step);
    seen.merge(other.seen);
  }
};

pass_3d pass_over_3d(const motion_table& table, const row_group& group, double tolerance);

}  // namespace motion::detail
