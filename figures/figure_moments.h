#pragma once

// Moments of the motion figures: counts, means, squared deviations and the co-moment of a
// least-squares line, taken a block of values at a time with the four-lane sums of lanes.h and
// merged by Welford's update. Internal to the figures library.

#include <cmath>
#include <cstddef>

#include "figures/lanes.h"

namespace motion::detail {

// Means and squared deviations are taken a block of values at a time: within a block about the
// block's own mean, then merged into the running totals by Welford's update for a group of values
// (Chan, Golub and LeVeque's form of it). That is as stable as the update value by value, and
// needs no division per value.
inline constexpr std::size_t block_size = 1024;

// Whether all of `count` values are present (and finite): their sum times zero is NaN where one
// is missing (NaN) or infinite, which vectorises better than counting. Blocks that fail it take
// the slower way, which handles every value.
inline bool all_present(const double* values, std::size_t count) {
  return !std::isnan(lanes::sum(count, [&](std::size_t i) { return values[i] * 0.0; }));
}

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

  void merge(const moments& other);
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

}  // namespace motion::detail
