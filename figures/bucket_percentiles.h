#pragma once

// Order statistics of the motion figures: the median and 95th percentile of many magnitudes found
// by counting them into buckets and selecting within the buckets that hold the wanted ranks, and
// the plain percentile by selection for a few values. Internal to the figures library.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "figures/motion_figures.h"

namespace motion::detail {

// The value at position (n - 1) * numerator / denominator of the sorted `values` (not empty),
// linearly interpolated between its neighbours; `values` is reordered. The position is worked out
// in integers: (n - 1) * q in doubles could land a hair beside a whole number.
double percentile(std::vector<double>& values, std::size_t numerator, std::size_t denominator);

// Percentiles are found by selection in two steps: a count of the magnitudes by their leading
// bits (the bit pattern of a double of zero or more grows with its value) finds the bucket that
// holds the wanted rank, then std::nth_element finds it among that bucket's magnitudes alone. D is
// ordered by D^2, the same order, so that only the values picked out need a root.
inline constexpr int bucket_bits = 16;  // 256 KiB of counts: 32 buckets to a power of two
inline constexpr int bucket_shift =
    63 - bucket_bits;  // below the sign bit, always 0 for a magnitude
inline constexpr std::size_t bucket_count = std::size_t{1} << bucket_bits;

// How many keys fall into each bucket.
using bucket_counts = std::vector<std::uint32_t>;

inline std::size_t bucket_of(double magnitude) {
  // Without the sign bit: a magnitude's is 0, but a NaN made of infinite values (inf - inf) may
  // carry one, and must not land beyond the last bucket.
  constexpr std::uint64_t no_sign = ~(std::uint64_t{1} << 63);
  return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(magnitude) & no_sign) >>
                                  bucket_shift);
}

// The figures of the magnitudes that need their order: median and 95th percentile, by linear
// interpolation at position (n - 1) q of the sorted magnitudes. Made from what a pass saw (`count`
// keys, counted into `buckets`), then offered every key once more to keep the members of the
// buckets that hold the wanted ranks, then asked for the figures.
class order_figures {
 public:
  order_figures(std::size_t count, const bucket_counts& buckets);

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

}  // namespace motion::detail
