#include "figures/bucket_percentiles.h"

namespace motion::detail {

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

order_figures::order_figures(std::size_t count, const bucket_counts& buckets) : n_(count) {
  if (n_ == 0) return;
  // The ranks wanted, with their neighbours above where a position falls between two.
  ranks_ = {median_scaled() / 2, std::min(n_ - 1, median_scaled() / 2 + 1), p95_scaled() / 100,
            std::min(n_ - 1, p95_scaled() / 100 + 1)};
  // Each rank's bucket and its rank among the bucket's members; the first rank of a bucket holds
  // the bucket's members for all of its ranks.
  for (std::size_t i = 0; i < ranks_.size(); ++i) {
    std::size_t below = 0, b = 0;
    while (below + buckets[b] <= ranks_[i]) below += buckets[b++];
    bucket_[i] = b;
    rank_within_[i] = ranks_[i] - below;
    holder_[i] = i;
    for (std::size_t j = 0; j < i; ++j)
      if (bucket_[j] == b) {
        holder_[i] = holder_[j];
        break;
      }
    if (holder_[i] == i) members_[i].reserve(buckets[b]);
  }
}

}  // namespace motion::detail
