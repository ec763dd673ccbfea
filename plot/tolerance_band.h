#pragma once

#include <qcustomplot.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace motion {

// One recording's stretch of a panel: its rows [first_row, end_row) and the reference its
// displacements are taken against, where it has one for the panel's channel.
struct band_stretch {
  std::size_t first_row = 0;
  std::size_t end_row = 0;
  std::optional<double> reference;
  bool operator==(const band_stretch&) const = default;
};

// Consecutive rows [first_row, end_row).
struct row_span {
  std::size_t first_row = 0;
  std::size_t end_row = 0;
  bool operator==(const row_span&) const = default;
};

// The rows of `data` (keys are row numbers) whose value lies beyond its stretch's reference ±
// `tolerance` (further than `tolerance` from it, as the figures count a sample outside), as
// maximal runs in row order. Missing values and stretches without a reference are never beyond.
std::vector<row_span> rows_beyond(const QCPGraphDataContainer& data,
                                  const std::vector<band_stretch>& stretches, double tolerance);

// The tolerance band drawn into one panel, below the grid, the file markers and the trace:
// reference ± tolerance over each recording's stretch, lightly shaded so that the trace reads
// clearly over it, and a strip along the
// panel's foot under every sample beyond it, so that motion out of tolerance shows at a glance at
// any zoom. The top panel's band also says what it is ("band: reference ± 2"), so that a saved
// figure does.
class tolerance_band : public QCPLayerable {
 public:
  tolerance_band(QCPAxisRect& rect, QSharedPointer<QCPGraphDataContainer> data, bool captioned);

  // Sets the stretches and the tolerance, and finds the rows beyond them; the caller replots.
  void set(std::vector<band_stretch> stretches, double tolerance);

  const std::vector<band_stretch>& stretches() const { return stretches_; }
  const std::vector<row_span>& beyond() const { return beyond_; }
  // The strip's height in pixels, at the panel's foot.
  static constexpr int strip_height = 5;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  void draw_band(QCPPainter& painter) const;
  void draw_strip(QCPPainter& painter) const;
  void draw_caption(QCPPainter& painter) const;

  QCPAxisRect& rect_;
  QSharedPointer<QCPGraphDataContainer> data_;
  bool captioned_;
  std::vector<band_stretch> stretches_;
  double tolerance_ = 0;
  std::vector<row_span> beyond_;
};

// The band's shade and the strip's colour.
QColor tolerance_band_colour();
QColor beyond_band_colour();

}  // namespace motion
