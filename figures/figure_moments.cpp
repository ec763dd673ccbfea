/*
 * Pools two groups' counts, means, squared deviations and co-moment without revisiting their
 * values.
 */
#include "figures/figure_moments.h"

namespace motion::detail {

void moments::merge(const moments& other) {
  if (other.n == 0) return;
  const double total = n + other.n;
  const double weight = n * other.n / total;
  // Both gaps are taken before the means move; squares and co_moment need the old ones.
  const double delta_y = other.mean_y - mean_y, delta_x = other.mean_x - mean_x;
  mean_y += delta_y * (other.n / total);
  squares_y += other.squares_y + delta_y * delta_y * weight;
  mean_x += delta_x * (other.n / total);
  squares_x += other.squares_x + delta_x * delta_x * weight;
  co_moment += other.co_moment + delta_x * delta_y * weight;
  n = total;
}

}  // namespace motion::detail
