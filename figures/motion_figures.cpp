#include "figures/motion_figures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "figures/lanes.h"

namespace motion {
namespace {

constexpr std::string_view axis_3d = "3D";

// A rate that times can be divided by: finite and above zero.
std::optional<double> usable_rate(const std::optional<double>& rate) {
  if (rate && std::isfinite(*rate) && *rate > 0) return rate;
  return std::nullopt;
}

// The one rule for being outside the tolerance: strictly beyond it.
bool outside(double magnitude, double tolerance) { return magnitude > tolerance; }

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

// The value at position (n - 1) * numerator / denominator of the sorted `values` (not empty),
// linearly interpolated between its neighbours; `values` is reordered. The position is worked out
// in integers: (n - 1) * q in doubles could land a hair beside a whole number.
double percentile(std::vector<double>& values, std::size_t numerator, std::size_t denominator) {
  const std::size_t scaled = (values.size() - 1) * numerator;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(scaled / denominator);
  std::nth_element(values.begin(), at, values.end());
  const double low = *at;
  if (scaled % denominator == 0) return low;
  // The next value in sorted order is the least of those after it.
  const double high = *std::min_element(at + 1, values.end());
  return low + static_cast<double>(scaled % denominator) / static_cast<double>(denominator) *
                   (high - low);
}

// Whether all of `count` values are present (and finite): their sum times zero is NaN where one
// is missing (NaN) or infinite, which vectorises better than counting. Blocks that fail it take
// the slower way, which handles every value.
bool all_present(const double* values, std::size_t count) {
  return !std::isnan(lanes::sum(count, [&](std::size_t i) { return values[i] * 0.0; }));
}

// Means and squared deviations are taken a block of values at a time: within a block about the
// block's own mean, then merged into the running totals by Welford's update for a group of values
// (Chan, Golub and LeVeque's form of it). That is as stable as the update value by value, and
// needs no division per value.
constexpr std::size_t block_size = 1024;

// Count, mean and sum of squared deviations of values y, and (where asked for) the same of x and
// the co-moment sum((x - mean x) (y - mean y)), for a least-squares line of y against x.
struct moments {
  double n = 0, mean_y = 0, squares_y = 0, mean_x = 0, squares_x = 0, co_moment = 0;

  // A block of values y; with x, their row indices, or none where those are consecutive from
  // `first_x` (no value missing).
  template <bool with_x>
  void add_block(const double* y, const double* x, double first_x, std::size_t count) {
    if (count == 0) return;
    const double size = static_cast<double>(count);
    moments block;
    block.n = size;
    block.mean_y = lanes::sum(count, [&](std::size_t i) { return y[i]; }) / size;
    const double my = block.mean_y;
    block.squares_y = lanes::sum(count, [&](std::size_t i) { return (y[i] - my) * (y[i] - my); });
    if constexpr (with_x) {
      if (x == nullptr) {
        // Consecutive indices: their mean and squared deviations are known, n (n^2 - 1) / 12,
        // exact in doubles for a block's size.
        const double middle = (size - 1) / 2;
        block.mean_x = first_x + middle;
        block.squares_x = size * (size * size - 1) / 12;
        block.co_moment = lanes::sum(
            count, [&](std::size_t i) { return (static_cast<double>(i) - middle) * (y[i] - my); });
      } else {
        block.mean_x = lanes::sum(count, [&](std::size_t i) { return x[i]; }) / size;
        const double mx = block.mean_x;
        block.squares_x =
            lanes::sum(count, [&](std::size_t i) { return (x[i] - mx) * (x[i] - mx); });
        block.co_moment =
            lanes::sum(count, [&](std::size_t i) { return (x[i] - mx) * (y[i] - my); });
      }
    }
    merge(block);
  }

  void merge(const moments& other) {
    if (other.n == 0) return;
    const double total = n + other.n;
    const double weight = n * other.n / total;
    const double delta_y = other.mean_y - mean_y, delta_x = other.mean_x - mean_x;
    mean_y += delta_y * (other.n / total);
    squares_y += other.squares_y + delta_y * delta_y * weight;
    mean_x += delta_x * (other.n / total);
    squares_x += other.squares_x + delta_x * delta_x * weight;
    co_moment += other.co_moment + delta_x * delta_y * weight;
    n = total;
  }
};

// The mean of many values: their sum a block at a time, each block's mean merged into the running
// mean by the same update.
class running_mean {
 public:
  void add_block(double sum, std::size_t count) {
    if (count > 0) merge(sum / static_cast<double>(count), count);
  }
  void merge(const running_mean& other) { merge(other.mean_, other.total_); }
  double value() const { return mean_; }

 private:
  void merge(double mean, std::size_t count) {
    if (count == 0) return;
    total_ += count;
    mean_ += (mean - mean_) * (static_cast<double>(count) / static_cast<double>(total_));
  }
  double mean_ = 0;
  std::size_t total_ = 0;
};

// Percentiles are found by selection in two steps: a count of the magnitudes by their leading
// bits (the bit pattern of a double of zero or more grows with its value) finds the bucket that
// holds the wanted rank, then std::nth_element finds it among that bucket's magnitudes alone. D is
// ordered by D^2, the same order, so that only the values picked out need a root.
constexpr int bucket_bits = 16;                 // 256 KiB of counts: 32 buckets to a power of two
constexpr int bucket_shift = 63 - bucket_bits;  // below the sign bit, always 0 for a magnitude
constexpr std::size_t bucket_count = std::size_t{1} << bucket_bits;
std::size_t bucket_of(double magnitude) {
  // Without the sign bit: a magnitude's is 0, but a NaN made of infinite values (inf - inf) may
  // carry one, and must not land beyond the last bucket.
  constexpr std::uint64_t no_sign = ~(std::uint64_t{1} << 63);
  return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(magnitude) & no_sign) >>
                                  bucket_shift);
}

// What one pass learns of the magnitudes (|d|, or D for 3D) of a group: their count, the mean of
// them and of their squares, how many are outside the tolerance, the largest, and how many of
// their keys (|d|, or D^2) fall into each bucket. Groups of rows merge.
struct magnitudes_seen {
  std::size_t count = 0, outside_count = 0;
  running_mean mean, mean_square;
  double largest = 0;
  std::vector<std::uint32_t> buckets = std::vector<std::uint32_t>(bucket_count);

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
std::size_t squares_3d(const double* x, const double* y, const double* z, double rx, double ry,
                       double rz, std::size_t start, std::size_t stop, double* squares) {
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

// The figures of the magnitudes that need their order: median and 95th percentile, by linear
// interpolation at position (n - 1) q of the sorted magnitudes. Made from what a pass saw (which
// buckets hold the wanted ranks), then offered every key once more to keep those buckets'
// members, then asked for the figures.
class order_figures {
 public:
  explicit order_figures(const magnitudes_seen& seen) : n_(seen.count) {
    if (n_ == 0) return;
    // The ranks wanted, with their neighbours above where a position falls between two.
    ranks_ = {median_scaled() / 2, std::min(n_ - 1, median_scaled() / 2 + 1), p95_scaled() / 100,
              std::min(n_ - 1, p95_scaled() / 100 + 1)};
    // Each rank's bucket and its rank among the bucket's members; the first rank of a bucket
    // holds the bucket's members for all of its ranks.
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      std::size_t below = 0, b = 0;
      while (below + seen.buckets[b] <= ranks_[i]) below += seen.buckets[b++];
      bucket_[i] = b;
      rank_within_[i] = ranks_[i] - below;
      holder_[i] = i;
      for (std::size_t j = 0; j < i; ++j)
        if (bucket_[j] == b) {
          holder_[i] = holder_[j];
          break;
        }
      if (holder_[i] == i) members_[i].reserve(seen.buckets[b]);
    }
  }

  // The buckets whose members are wanted (up to four, some perhaps the same).
  const std::array<std::size_t, 4>& wanted() const { return bucket_; }

  // Keeps `key`, in bucket `b`, where that is one of the buckets wanted.
  void keep(double key, std::size_t b) {
    for (std::size_t i = 0; i < ranks_.size(); ++i)
      if (b == bucket_[i]) {
        members_[holder_[i]].push_back(key);
        return;
      }
  }

  // `magnitude_of` turns a key into its magnitude.
  template <typename key_to_magnitude>
  void set(axis_figures& figures, key_to_magnitude magnitude_of) {
    if (n_ == 0) return;
    const auto at_rank = [&](std::size_t i) {
      auto& values = members_[holder_[i]];
      const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank_within_[i]);
      std::nth_element(values.begin(), at, values.end());
      return magnitude_of(*at);
    };
    const auto interpolated = [&](std::size_t i, std::size_t scaled, std::size_t denominator) {
      const double low = at_rank(i);
      if (scaled % denominator == 0) return low;
      const double high = at_rank(i + 1);
      return low + static_cast<double>(scaled % denominator) / static_cast<double>(denominator) *
                       (high - low);
    };
    figures.median_abs = interpolated(0, median_scaled(), 2);
    figures.p95_abs = interpolated(2, p95_scaled(), 100);
  }

 private:
  // The positions (n - 1) q in whole numbers: times 2 for the median, times 100 for the 95th.
  std::size_t median_scaled() const { return n_ - 1; }
  std::size_t p95_scaled() const { return (n_ - 1) * 95; }

  std::size_t n_;
  // A set of no values wants no bucket: its buckets lie beyond every bucket.
  std::array<std::size_t, 4> bucket_{bucket_count, bucket_count, bucket_count, bucket_count};
  std::array<std::size_t, 4> ranks_{}, rank_within_{}, holder_{};
  std::array<std::vector<double>, 4> members_;
};

// The buckets that some sets of figures want, a bit each: one look-up turns away a key that none
// of them wants, as most keys are.
class wanted_buckets {
 public:
  template <typename... order_sets>
  explicit wanted_buckets(const order_sets&... orders) {
    (add(orders), ...);
  }
  bool has(std::size_t b) const { return (bits_[b / 64] >> (b % 64)) & 1; }

 private:
  void add(const order_figures& order) {
    for (const std::size_t b : order.wanted())
      if (b < bucket_count) bits_[b / 64] |= std::uint64_t{1} << (b % 64);
  }
  std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(bucket_count / 64);
};

// Offers every one of `keys` to each of `orders`, which keeps it where its bucket is one they
// want (`filter` is made of them).
template <typename... order_sets>
void offer(const wanted_buckets& filter, const double* keys, std::size_t count,
           order_sets&... orders) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t b = bucket_of(keys[i]);
    if (filter.has(b)) (orders.keep(keys[i], b), ...);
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

template <bool with_drift>
column_pass pass_over_column(const motion_table& table, const row_group& group, std::size_t column,
                             double tolerance) {
  column_pass pass;
  const double* values = table.columns()[column].values.data();
  double block_values[block_size], block_index[block_size];
  double block_magnitudes[block_size], block_squares[block_size];
  for (const segment& part : group.segments) {
    const std::optional<double> reference = (*part.references)[column];
    for (std::size_t start = part.begin; start < part.end; start += block_size) {
      const std::size_t stop = std::min(part.end, start + block_size);
      // The values present, in row order, with their row index within the recording (time in
      // rows). Where none is missing, as in most blocks, they are the rows themselves.
      const double* present = values + start;
      const double* index = nullptr;  // consecutive from the block's first row
      std::size_t count = stop - start;
      if (!all_present(present, count)) {
        count = 0;
        for (std::size_t row = start; row < stop; ++row) {
          // Each row is written, and kept by counting it only when it has a value.
          block_values[count] = values[row];
          if constexpr (with_drift)
            block_index[count] = static_cast<double>(row - part.recording_first);
          count += is_missing(values[row]) ? 0 : 1;
        }
        present = block_values;
        index = block_index;
      }
      pass.low = lanes::min(pass.low, count, [&](std::size_t i) { return present[i]; });
      pass.high = lanes::max(pass.high, count, [&](std::size_t i) { return present[i]; });
      // Steps between neighbouring rows of the group; where either lacks a value the difference
      // is NaN, which the maximum passes over.
      const std::size_t first_step = std::max(start, part.begin + 1);
      const double* later = values + first_step;
      const double* earlier = later - 1;  // first_step is past the group's first row
      pass.step = lanes::max(pass.step, stop - std::min(stop, first_step),
                             [&](std::size_t i) { return std::abs(later[i] - earlier[i]); });
      pass.sums.add_block<with_drift>(present, index,
                                      static_cast<double>(start - part.recording_first), count);
      pass.n += count;
      if (reference) {
        for (std::size_t i = 0; i < count; ++i) {
          const double d = present[i] - *reference;
          block_magnitudes[i] = std::abs(d);
          block_squares[i] = d * d;
        }
        pass.seen.add_block(block_magnitudes, block_squares, block_magnitudes, count, tolerance,
                            false);
      }
    }
  }
  return pass;
}

column_pass pass_over_column(const motion_table& table, const row_group& group, std::size_t column,
                             double tolerance) {
  return group.drift_rate ? pass_over_column<true>(table, group, column, tolerance)
                          : pass_over_column<false>(table, group, column, tolerance);
}

// The figures of a column from its pass, all but the order's (median_abs, p95_abs).
axis_figures column_figures(const motion_table& table, const row_group& group, std::size_t column,
                            const column_pass& pass) {
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = table.columns()[column].label;
  figures.samples = pass.n;
  if (pass.n == 0) return figures;
  if (group.whole_recording) figures.reference = (*group.segments.front().references)[column];
  figures.min = pass.low;
  figures.max = pass.high;
  figures.peak_to_peak = pass.high - pass.low;
  figures.mean = pass.sums.mean_y;
  figures.sd = std::sqrt(pass.sums.squares_y / static_cast<double>(pass.n));
  if (pass.step >= 0) figures.largest_step = pass.step;
  if (group.drift_rate && pass.n >= 2 && pass.sums.squares_x > 0)
    // The slope per row; a row lasts 1 / (rate * 60) minutes.
    figures.drift_per_min = pass.sums.co_moment / pass.sums.squares_x * (*group.drift_rate * 60.0);

  const magnitudes_seen& seen = pass.seen;
  if (seen.count == 0) return figures;
  figures.rms = std::sqrt(seen.mean_square.value());
  figures.max_abs = seen.largest;
  figures.outside_percent =
      100.0 * static_cast<double>(seen.outside_count) / static_cast<double>(seen.count);
  return figures;
}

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

pass_3d pass_over_3d(const motion_table& table, const row_group& group, double tolerance) {
  pass_3d pass;
  if (table.columns().size() < 3) return pass;
  const auto& columns = table.columns();
  const double* x = columns[0].values.data();
  const double* y = columns[1].values.data();
  const double* z = columns[2].values.data();
  double block_magnitudes[block_size], block_squares[block_size];
  for (const segment& part : group.segments) {
    const auto& references = *part.references;
    const bool with_d = references[0] && references[1] && references[2];
    const double rx = with_d ? *references[0] : 0, ry = with_d ? *references[1] : 0,
                 rz = with_d ? *references[2] : 0;
    for (std::size_t start = part.begin; start < part.end; start += block_size) {
      const std::size_t stop = std::min(part.end, start + block_size);
      // D^2 of the rows with all three values, kept as in the column's pass.
      const std::size_t count = squares_3d(x, y, z, rx, ry, rz, start, stop, block_squares);
      // The squared steps between neighbouring rows: NaN where either lacks a value, passed over.
      const std::size_t first_step = std::max(start, part.begin + 1);
      const std::size_t steps = stop - std::min(stop, first_step);
      // From the row before first_step, which is within the group.
      const double *px = x + first_step - 1, *py = y + first_step - 1, *pz = z + first_step - 1;
      pass.squared_step = lanes::max(pass.squared_step, steps, [&](std::size_t i) {
        const double ex = px[i + 1] - px[i], ey = py[i + 1] - py[i], ez = pz[i + 1] - pz[i];
        return ex * ex + ey * ey + ez * ez;
      });
      pass.n += count;
      if (!with_d) continue;
      for (std::size_t i = 0; i < count; ++i) block_magnitudes[i] = std::sqrt(block_squares[i]);
      pass.seen.add_block(block_magnitudes, block_squares, block_squares, count, tolerance, true);
    }
  }
  return pass;
}

axis_figures figures_3d(const row_group& group, const pass_3d& pass) {
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = axis_3d;
  figures.samples = pass.n;
  if (pass.squared_step >= 0) figures.largest_step = std::sqrt(pass.squared_step);
  const magnitudes_seen& seen = pass.seen;
  if (seen.count == 0) return figures;
  figures.mean = seen.mean.value();
  figures.rms = std::sqrt(seen.mean_square.value());
  figures.max_abs = seen.largest;
  figures.outside_percent =
      100.0 * static_cast<double>(seen.outside_count) / static_cast<double>(seen.count);
  return figures;
}

// A magnitude from its key: |d| is its own, D is ordered by D^2.
double magnitude_of_key(double magnitude) { return magnitude; }
double magnitude_of_square(double squared) { return std::sqrt(squared); }

// All the figures of a column of a group: those of its pass, then the order's from one more.
axis_figures all_column_figures(const motion_table& table, const row_group& group,
                                std::size_t column, const column_pass& pass) {
  axis_figures figures = column_figures(table, group, column, pass);
  order_figures order(pass.seen);
  const wanted_buckets filter(order);
  for_each_magnitude_block(table, group, column, [&](const double* keys, std::size_t count) {
    offer(filter, keys, count, order);
  });
  order.set(figures, magnitude_of_key);
  return figures;
}

axis_figures all_figures_3d(const motion_table& table, const row_group& group,
                            const pass_3d& pass) {
  axis_figures figures = figures_3d(group, pass);
  order_figures order(pass.seen);
  const wanted_buckets filter(order);
  for_each_square_3d_block(table, group, [&](const double* keys, std::size_t count) {
    offer(filter, keys, count, order);
  });
  order.set(figures, magnitude_of_square);
  return figures;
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
    references.push_back(present.empty() ? std::nullopt : std::optional(percentile(present, 1, 2)));
  }
  return references;
}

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

// Each recording's references, and its group of rows; then all of them together.
struct recording_groups {
  std::vector<std::vector<std::optional<double>>> references;
  std::vector<row_group> recordings;
  row_group all;
};

recording_groups groups_of_recordings(const motion_table& table,
                                      const std::vector<recording_rows>& recordings) {
  recording_groups result;
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording));
  result.all = {"all", {}, std::nullopt, false};
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    const segment rows{recording.first_row, recording.first_row + recording.row_count,
                       recording.first_row, &result.references[i]};
    result.recordings.push_back(
        {recording.name, {rows}, usable_rate(recording.sampling_frequency), true});
    result.all.segments.push_back(rows);
  }
  return result;
}

struct selection_rows {
  std::vector<std::vector<std::optional<double>>> references;
  row_group group;
};

selection_rows selection_group(const motion_table& table,
                               const std::vector<recording_rows>& recordings, std::size_t first_row,
                               std::size_t last_row) {
  selection_rows result;
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording));
  result.group = {"selection", {}, std::nullopt, false};
  const std::size_t last = std::max(first_row, last_row);
  const std::size_t end = last < table.row_count() ? last + 1 : table.row_count();
  const std::size_t begin = std::min(std::min(first_row, last_row), end);
  std::optional<double> rate;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    const std::size_t from = std::max(begin, recording.first_row);
    const std::size_t to = std::min(end, recording.first_row + recording.row_count);
    if (from >= to) continue;
    result.group.segments.push_back({from, to, recording.first_row, &result.references[i]});
    rate = usable_rate(recording.sampling_frequency);
  }
  if (result.group.segments.size() == 1) result.group.drift_rate = rate;
  return result;
}

// Runs task(0) to task(count - 1) on up to as many threads as the machine has cores: the columns'
// figures are independent of one another. The first exception a task throws goes on once all
// have ended; where no thread can be started, the calling thread does all.
template <typename each_task>
void run_tasks(std::size_t count, const each_task& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < count;) try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
  };
  const std::size_t threads =
      std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  work();
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<axis_figures> group_figures(const motion_table& table, const row_group& group,
                                        double tolerance) {
  const std::size_t columns = table.columns().size();
  std::vector<axis_figures> rows(columns + 1);
  // 3D first: it reads all three columns, as long as the others together.
  run_tasks(columns + 1, [&](std::size_t task) {
    const std::size_t column = task == 0 ? columns : task - 1;
    rows[column] = column < columns
                       ? all_column_figures(table, group, column,
                                            pass_over_column(table, group, column, tolerance))
                       : all_figures_3d(table, group, pass_over_3d(table, group, tolerance));
  });
  return rows;
}

void add_group_outside_percents(std::vector<std::optional<double>>& percents,
                                const motion_table& table, const row_group& group,
                                double tolerance) {
  // `for_each` hands over blocks of keys; `magnitude_of` turns a key into its magnitude.
  const auto add = [&](const auto& for_each, const auto& magnitude_of) {
    std::size_t count = 0, outside_count = 0;
    for_each([&](const double* keys, std::size_t size) {
      count += size;
      outside_count += lanes::count_if(
          size, [&](std::size_t i) { return outside(magnitude_of(keys[i]), tolerance); });
    });
    percents.push_back(count == 0 ? std::nullopt
                                  : std::optional(100.0 * static_cast<double>(outside_count) /
                                                  static_cast<double>(count)));
  };
  for (std::size_t column = 0; column < table.columns().size(); ++column)
    add([&](auto&& each) { for_each_magnitude_block(table, group, column, each); },
        [](double key) { return magnitude_of_key(key); });
  if (table.columns().size() < 3)
    percents.push_back(std::nullopt);
  else
    add([&](auto&& each) { for_each_square_3d_block(table, group, each); },
        [](double key) { return magnitude_of_square(key); });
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
  const std::size_t columns = table.columns().size();
  std::vector<axis_figures> rows((groups.recordings.size() + 1) * (columns + 1));
  // One column at a time through every recording, so that "all" is merged from what each
  // recording's pass found and needs only one more pass, for its percentiles.
  const auto place = [&](std::size_t recording, std::size_t column) -> axis_figures& {
    return rows[recording * (columns + 1) + column];
  };
  const std::size_t all = groups.recordings.size();
  // The order's figures of every recording and of all come from one more pass over the rows.
  // 3D first: it reads all three columns, as long as the others together.
  run_tasks(columns + 1, [&](std::size_t task) {
    const std::size_t column = task == 0 ? columns : task - 1;
    std::vector<order_figures> orders;
    if (column < columns) {
      column_pass merged;
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const auto pass = pass_over_column(table, groups.recordings[i], column, tolerance);
        place(i, column) = column_figures(table, groups.recordings[i], column, pass);
        orders.emplace_back(pass.seen);
        merged.merge(pass);
      }
      place(all, column) = column_figures(table, groups.all, column, merged);
      order_figures all_order(merged.seen);
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const wanted_buckets filter(orders[i], all_order);
        for_each_magnitude_block(table, groups.recordings[i], column,
                                 [&](const double* keys, std::size_t count) {
                                   offer(filter, keys, count, orders[i], all_order);
                                 });
      }
      for (std::size_t i = 0; i < groups.recordings.size(); ++i)
        orders[i].set(place(i, column), magnitude_of_key);
      all_order.set(place(all, column), magnitude_of_key);
    } else {
      pass_3d merged;
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const auto pass = pass_over_3d(table, groups.recordings[i], tolerance);
        place(i, columns) = figures_3d(groups.recordings[i], pass);
        orders.emplace_back(pass.seen);
        merged.merge(pass);
      }
      place(all, columns) = figures_3d(groups.all, merged);
      order_figures all_order(merged.seen);
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const wanted_buckets filter(orders[i], all_order);
        for_each_square_3d_block(table, groups.recordings[i],
                                 [&](const double* keys, std::size_t count) {
                                   offer(filter, keys, count, orders[i], all_order);
                                 });
      }
      for (std::size_t i = 0; i < groups.recordings.size(); ++i)
        orders[i].set(place(i, columns), magnitude_of_square);
      all_order.set(place(all, columns), magnitude_of_square);
    }
  });
  return rows;
}

std::vector<axis_figures> selection_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            std::size_t first_row, std::size_t last_row,
                                            double tolerance) {
  const auto clipped = within_table(table, recordings);
  const auto selection = selection_group(table, clipped, first_row, last_row);
  return group_figures(table, selection.group, tolerance);
}

std::vector<std::optional<double>> recording_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, double tolerance) {
  const auto clipped = within_table(table, recordings);
  const auto groups = groups_of_recordings(table, clipped);
  std::vector<std::optional<double>> percents;
  for (const auto& group : groups.recordings)
    add_group_outside_percents(percents, table, group, tolerance);
  add_group_outside_percents(percents, table, groups.all, tolerance);
  return percents;
}

std::vector<std::optional<double>> selection_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, std::size_t first_row,
    std::size_t last_row, double tolerance) {
  const auto clipped = within_table(table, recordings);
  const auto selection = selection_group(table, clipped, first_row, last_row);
  std::vector<std::optional<double>> percents;
  add_group_outside_percents(percents, table, selection.group, tolerance);
  return percents;
}

}  // namespace motion
