#include "plot/tolerance_band.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "export/number_format.h"

namespace motion {
namespace {

// Room around the caption, in pixels: from the panel's corner, and inside its box.
constexpr double caption_gap = 3;
constexpr double caption_padding = 2;
// A run of rows narrower than this many pixels is drawn this wide, so that a single sample beyond
// the band is seen at any zoom.
constexpr int least_strip_width = 3;

// `range` kept within [low, high], so that a deep zoom hands the painter no far-off coordinates.
double within(double value, double low, double high) { return std::clamp(value, low, high); }

}  // namespace

// A light green, opaque: drawn below the grid, the file markers and the trace, it needs no
// blending, which would cost a replot time over the whole band's area.
QColor tolerance_band_colour() { return QColor(221, 240, 227); }
QColor beyond_band_colour() { return QColor(215, 25, 45); }

std::vector<row_span> rows_beyond(const QCPGraphDataContainer& data,
                                  const std::vector<band_stretch>& stretches, double tolerance) {
  std::vector<row_span> runs;
  const auto rows = std::size_t(data.size());
  const QCPGraphData* points = rows ? &*data.constBegin() : nullptr;
  for (const band_stretch& stretch : stretches) {
    if (!stretch.reference) continue;
    const double reference = *stretch.reference;
    const std::size_t end = std::min(stretch.end_row, rows);
    for (std::size_t row = stretch.first_row; row < end; ++row) {
      // NaN (a missing value) compares false, as it should.
      if (!(std::abs(points[row].value - reference) > tolerance)) continue;
      if (!runs.empty() && runs.back().end_row == row) {
        ++runs.back().end_row;
      } else {
        runs.push_back({row, row + 1});
      }
    }
  }
  return runs;
}

tolerance_band::tolerance_band(QCPAxisRect& rect, QSharedPointer<QCPGraphDataContainer> data,
                               bool captioned)
    : QCPLayerable(rect.parentPlot(), QStringLiteral("background")),
      rect_(rect),
      data_(std::move(data)),
      captioned_(captioned) {
  setParent(&rect);  // goes with its panel
}

void tolerance_band::set(std::vector<band_stretch> stretches, double tolerance) {
  stretches_ = std::move(stretches);
  tolerance_ = tolerance;
  beyond_ = rows_beyond(*data_, stretches_, tolerance_);
}

void tolerance_band::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, false, QCP::aeOther);  // edges on whole pixels
}

QRect tolerance_band::clipRect() const { return rect_.rect(); }

void tolerance_band::draw(QCPPainter* painter) {
  draw_band(*painter);
  draw_strip(*painter);
  if (captioned_) draw_caption(*painter);
}

void tolerance_band::draw_band(QCPPainter& painter) const {
  const QCPAxis& time = *rect_.axis(QCPAxis::atBottom);
  const QCPAxis& value = *rect_.axis(QCPAxis::atLeft);
  const QRectF frame = rect_.rect();
  const auto x = [&](double key) {
    return within(time.coordToPixel(key), frame.left() - 1, frame.right() + 1);
  };
  const auto y = [&](double v) {
    return within(value.coordToPixel(v), frame.top() - 1, frame.bottom() + 1);
  };
  for (const band_stretch& stretch : stretches_) {
    if (!stretch.reference || stretch.end_row <= stretch.first_row) continue;
    // Half a sample either side, so that the bands of one recording and the next meet.
    const QRectF band(
        QPointF(x(double(stretch.first_row) - 0.5), y(*stretch.reference + tolerance_)),
        QPointF(x(double(stretch.end_row) - 0.5), y(*stretch.reference - tolerance_)));
    painter.fillRect(band.normalized(), tolerance_band_colour());
  }
}

void tolerance_band::draw_strip(QCPPainter& painter) const {
  if (beyond_.empty()) return;
  const QCPAxis& time = *rect_.axis(QCPAxis::atBottom);
  const int left = rect_.left();
  const int right = rect_.right();
  const int top = rect_.bottom() + 1 - strip_height;
  const auto fill = [&](int from, int to) {
    const int widen = std::max(0, least_strip_width - (to - from + 1)) / 2 + 1;
    from = std::max(left, from - widen + 1);
    to = std::min(right, to + widen - 1);
    painter.fillRect(QRect(from, top, to - from + 1, strip_height), beyond_band_colour());
  };
  // The first run not yet drawn whose last row falls at or right of pixel column `column`: runs
  // that fall wholly into columns already drawn are skipped, so that the strip takes about one
  // look-up per pixel column, however many runs there are.
  const auto first_run_reaching = [&](auto from, double column) {
    const double key = time.pixelToCoord(column - 0.5);
    return std::lower_bound(from, beyond_.end(), key, [](const row_span& run, double k) {
      return double(run.end_row - 1) < k;
    });
  };
  int span_from = 0;
  int span_to = left - 2;  // no span yet
  for (auto run = first_run_reaching(beyond_.begin(), left); run != beyond_.end();) {
    const double start = time.coordToPixel(double(run->first_row));
    if (start > right + 0.5) break;
    const int from = std::max(left, int(std::lround(start)));
    const int to = std::min(right, int(std::lround(time.coordToPixel(double(run->end_row - 1)))));
    if (from <= span_to + 1) {
      span_to = std::max(span_to, to);
    } else {
      if (span_to >= left) fill(span_from, span_to);
      span_from = from;
      span_to = to;
    }
    run = first_run_reaching(run + 1, span_to + 1);
  }
  if (span_to >= left) fill(span_from, span_to);
}

void tolerance_band::draw_caption(QCPPainter& painter) const {
  const QString text = QStringLiteral("band: reference \u00b1 %1")
                           .arg(QString::fromStdString(format_number(tolerance_)));
  painter.setFont(rect_.axis(QCPAxis::atBottom)->tickLabelFont());
  const QFontMetricsF metrics(painter.fontMetrics());
  const double width = metrics.horizontalAdvance(text) + 2 * caption_padding;
  const QRectF box(rect_.right() - caption_gap - width, rect_.top() + caption_gap, width,
                   metrics.height() + 2 * caption_padding);
  painter.fillRect(box, QColor(255, 255, 255, 220));
  painter.setPen(QColor(20, 110, 50));
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace motion
