// Drawing millions of samples at pixel resolution: each pixel column must span exactly the values
// of the samples that fall into it, and a column without values must be a gap.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <random>

#include "plot/decimated_graph.h"

namespace motion::test {
namespace {

class exposed_graph : public decimated_graph {
 public:
  using decimated_graph::decimated_graph;
  // The points drawn, and the samples they are drawn from: those in view and one either side.
  std::pair<QVector<QCPGraphData>, QVector<QCPGraphData>> line_data() const {
    QCPGraphDataContainer::const_iterator begin, end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    QVector<QCPGraphData> points;
    getOptimizedLineData(&points, begin, end);
    return {points, QVector<QCPGraphData>(begin, end)};
  }
};

struct extent {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  bool any() const { return min <= max; }
};

// Per pixel column of the key axis: the extent of the samples (or of the drawn points) in it.
std::map<int, extent> by_pixel(const QCPAxis& axis, const QVector<QCPGraphData>& points) {
  std::map<int, extent> columns;
  for (const auto& point : points) {
    auto& column = columns[int(std::floor(axis.coordToPixel(point.key)))];
    if (std::isnan(point.value)) continue;
    column.min = std::min(column.min, point.value);
    column.max = std::max(column.max, point.value);
  }
  return columns;
}

TEST(trace_decimation, each_pixel_column_spans_exactly_its_samples_and_empty_ones_are_gaps) {
  // Noise with runs of missing values of many lengths, some longer than a pixel column.
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0, 1);
  const int rows = 1'000'003;
  QVector<QCPGraphData> samples(rows);
  for (int row = 0; row < rows; ++row) {
    const bool missing = (row / 1000) % 7 == 3 || (row % 9973) < 17;
    samples[row] = {double(row), missing ? qQNaN() : noise(random) + std::sin(row * 1e-4)};
  }
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  data->set(samples, true);

  QCustomPlot plot;
  plot.resize(1000, 400);
  QCPAxisRect& rect = *plot.axisRect();
  auto* graph = new exposed_graph(rect.axis(QCPAxis::atBottom), rect.axis(QCPAxis::atLeft),
                                  std::make_shared<const column_summary>(*data));
  graph->setData(data);
  graph->setAdaptiveSampling(true);

  struct view_case {
    double from, to;
  };
  for (const auto& [from, to] : {view_case{0, rows - 1.0}, view_case{-5e5, 1.5e6},
                                 view_case{123'456.7, 223'456.7}, view_case{5000, 5300}}) {
    SCOPED_TRACE(testing::Message() << "view " << from << " to " << to);
    rect.axis(QCPAxis::atBottom)->setRange(from, to);
    plot.replot();
    const QCPAxis& axis = *rect.axis(QCPAxis::atBottom);
    const auto [drawn, in_view] = graph->line_data();
    ASSERT_GE(in_view.size(), std::min(to, rows - 1.0) - std::max(from, 0.0));
    if (to - from > 2 * rect.width()) {
      EXPECT_LT(drawn.size(), 4 * rect.width()) << "a few points per pixel, not every sample";
    }
    const auto expected = by_pixel(axis, in_view);
    const auto got = by_pixel(axis, drawn);
    for (const auto& [pixel, want] : expected) {
      const auto found = got.find(pixel);
      ASSERT_NE(found, got.end()) << "pixel column " << pixel << " is not drawn";
      EXPECT_EQ(found->second.any(), want.any()) << "pixel column " << pixel;
      if (want.any()) {
        EXPECT_EQ(found->second.min, want.min) << "pixel column " << pixel;
        EXPECT_EQ(found->second.max, want.max) << "pixel column " << pixel;
      }
    }
  }
}

}  // namespace
}  // namespace motion::test
