#include "figures/column_passes.h"

namespace motion::detail {
namespace {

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

}  // namespace

column_pass pass_over_column(const motion_table& table, const row_group& group, std::size_t column,
                             double tolerance) {
  return group.drift_rate ? pass_over_column<true>(table, group, column, tolerance)
                          : pass_over_column<false>(table, group, column, tolerance);
}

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

}  // namespace motion::detail
