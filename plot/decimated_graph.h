#pragma once

#include <qcustomplot.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace motion {

// The smallest and largest value of each block of `block_rows` consecutive samples of a column,
// NaN (missing) values left out. With it a view of millions of samples is drawn from a few
// thousand block extents instead of from every sample.
class column_summary {
 public:
  static constexpr std::size_t block_rows = 64;

  struct extent {
    double min = 0;
    double max = 0;
    std::size_t values = 0;  // how many samples are not NaN
  };

  explicit column_summary(const QCPGraphDataContainer& data);

  // The extent of rows [from, to) of the data the summary was made from.
  extent over(const QCPGraphDataContainer& data, std::size_t from, std::size_t to) const;

 private:
  std::vector<extent> blocks_;
};

// A line graph of a column whose keys are its row numbers (0, 1, 2, ...), as in the trace figure.
// With adaptive sampling on and more samples in view than about two per pixel, it draws each pixel
// column as one vertical stroke from the smallest to the largest value of the samples that fall
// into it, found through the column's summary: the picture of drawing every sample, in a time that
// hardly grows with the number of samples. A pixel column without any value is a gap.
class decimated_graph : public QCPGraph {
 public:
  decimated_graph(QCPAxis* key_axis, QCPAxis* value_axis,
                  std::shared_ptr<const column_summary> summary);

 protected:
  void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                            const QCPGraphDataContainer::const_iterator& begin,
                            const QCPGraphDataContainer::const_iterator& end) const override;

 private:
  std::shared_ptr<const column_summary> summary_;
};

}  // namespace motion
