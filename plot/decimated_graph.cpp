/*
 * Draws long traces from block extents worked out beforehand. The summary is built once from all
 * rows; at drawing time the graph cuts the visible rows into pixel columns, asks the summary for
 * each column's extent and adds one or two points for it. The summary does not follow later
 * changes, so it must be made from the same rows the graph holds.
 */
#include "plot/decimated_graph.h"

#include <algorithm>
#include <cmath>

namespace motion {
namespace {

// The first value sets both ends, since the initial zeros are no data: 5 and 7 must give 5 to 7,
// not 0 to 7.
void include(column_summary::extent& into, double value) {
  if (std::isnan(value)) return;
  if (into.values == 0) {
    into.min = into.max = value;
  } else {
    into.min = std::min(into.min, value);
    into.max = std::max(into.max, value);
  }
  ++into.values;
}

// An extent without values is skipped, or its zeros would count as data.
void include(column_summary::extent& into, const column_summary::extent& other) {
  if (other.values == 0) return;
  if (into.values == 0) {
    into = other;
    return;
  }
  into.min = std::min(into.min, other.min);
  into.max = std::max(into.max, other.max);
  into.values += other.values;
}

}  // namespace

column_summary::column_summary(const QCPGraphDataContainer& data) {
  const auto rows = static_cast<std::size_t>(data.size());
  // Rounded up, so 130 rows get three blocks, the last with two rows.
  blocks_.resize((rows + block_rows - 1) / block_rows);
  auto it = data.constBegin();
  for (std::size_t row = 0; row < rows; ++row, ++it) include(blocks_[row / block_rows], it->value);
}

column_summary::extent column_summary::over(const QCPGraphDataContainer& data, std::size_t from,
                                            std::size_t to) const {
  extent result;
  const auto rows = data.constBegin();
  // Rows before the first whole block, whole blocks, rows after the last whole block.
  const std::size_t first_block = (from + block_rows - 1) / block_rows;
  // Rows 10 to 199 (`to` is 200) give first_block 1 and end_block 3: rows 10 to 63 are read
  // singly, blocks 1 and 2 whole, then rows 192 to 199 singly.
  const std::size_t end_block = to / block_rows;
  // No whole block lies inside, as with rows 10 to 99, where both numbers are 1.
  if (first_block >= end_block) {
    for (std::size_t row = from; row < to; ++row) include(result, (rows + row)->value);
    return result;
  }
  for (std::size_t row = from; row < first_block * block_rows; ++row) {
    include(result, (rows + row)->value);
  }
  for (std::size_t block = first_block; block < end_block; ++block) include(result, blocks_[block]);
  for (std::size_t row = end_block * block_rows; row < to; ++row) {
    include(result, (rows + row)->value);
  }
  return result;
}

decimated_graph::decimated_graph(QCPAxis* key_axis, QCPAxis* value_axis,
                                 std::shared_ptr<const column_summary> summary)
    : QCPGraph(key_axis, value_axis), summary_(std::move(summary)) {}

void decimated_graph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                           const QCPGraphDataContainer::const_iterator& begin,
                                           const QCPGraphDataContainer::const_iterator& end) const {
  const QCPAxis* key_axis = keyAxis();
  const auto from = static_cast<std::size_t>(begin - mDataContainer->constBegin());
  const auto to = static_cast<std::size_t>(end - mDataContainer->constBegin());
  if (!lineData || !key_axis || from >= to) return;
  const double pixels =
      std::abs(key_axis->coordToPixel(double(to - 1)) - key_axis->coordToPixel(double(from)));
  // 1000 rows over 600 pixels stay below the limit of 1200 and go to QCPGraph. So does a reversed
  // axis, because the loop below needs pixels to grow with the row.
  if (!mAdaptiveSampling || double(to - from) <= 2 * pixels || key_axis->rangeReversed()) {
    QCPGraph::getOptimizedLineData(lineData, begin, end);
    return;
  }

  lineData->clear();
  lineData->reserve(2 * static_cast<qsizetype>(pixels + 2));
  // A row lies in the pixel column its key falls into; each column's rows are found from the
  // column's right edge and then checked against that rule, so that rounding never moves a row.
  const auto pixel_of = [key_axis](std::size_t row) {
    return int(std::floor(key_axis->coordToPixel(double(row))));
  };
  std::size_t row = from;
  while (row < to) {
    const int pixel = pixel_of(row);
    // The guess is held between row + 1 and `to`, so each round takes at least one row and the
    // loop ends. A negative coordinate is raised to 0 first, since it cannot be converted to an
    // unsigned number.
    std::size_t bin_end = std::clamp<std::size_t>(
        std::size_t(std::max(0.0, std::ceil(key_axis->pixelToCoord(pixel + 1)))), row + 1, to);
    while (bin_end < to && pixel_of(bin_end) <= pixel) ++bin_end;
    while (bin_end > row + 1 && pixel_of(bin_end - 1) > pixel) --bin_end;
    const column_summary::extent extent = summary_->over(*mDataContainer, row, bin_end);
    const double first_key = double(row);
    const double last_key = double(bin_end - 1);
    if (extent.values == 0) {
      // A NaN point breaks the line, which makes the gap.
      lineData->append(QCPGraphData(first_key, qQNaN()));
    } else if (extent.min == extent.max) {
      lineData->append(QCPGraphData(first_key, extent.min));
    } else {
      // The column's full extent as one vertical stroke, entered from the end nearer to where
      // the line comes from, so that joining neighbouring columns adds no needless travel.
      const bool falling =
          !lineData->isEmpty() && std::abs(lineData->last().value - extent.max) <
                                      std::abs(lineData->last().value - extent.min);
      // Coming from 9 to an extent of 2 to 8, the line is nearer to 8, so it draws 8 and then 2.
      // After a gap the last value is NaN, the comparison is false and the stroke starts at the
      // minimum.
      lineData->append(QCPGraphData(first_key, falling ? extent.max : extent.min));
      lineData->append(QCPGraphData(last_key, falling ? extent.min : extent.max));
    }
    row = bin_end;
  }
}

}  // namespace motion
