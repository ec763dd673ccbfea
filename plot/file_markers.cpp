/*
 * Works out which rows of the combined table belong to which file and draws that into a panel, as
 * start lines or as names. A drawer handles one of the two parts, and that choice sets both its
 * layer and its antialiasing. Rows become pixels through the panel's bottom axis on each draw, so
 * a scrolled or zoomed view needs no update here.
 */
#include "plot/file_markers.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace motion {
namespace {

// Room around a name, in pixels: between the line and the name's box, and inside the box.
constexpr double name_gap = 3;
constexpr double name_padding = 2;

}  // namespace

std::vector<file_span> file_spans(const std::vector<file_rows>& files, std::size_t row_count) {
  std::vector<file_span> spans;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // A file ends where the next begins, the last one at row_count. First rows 0, 100 and 100 with
    // 250 rows give 0 to 100, an empty second file that is skipped, and 100 to 250.
    const std::size_t end = k + 1 < files.size() ? files[k + 1].first_row : row_count;
    if (end <= files[k].first_row) continue;
    spans.push_back(
        {QFileInfo(QString::fromStdString(files[k].path)).fileName(), files[k].first_row, end});
  }
  return spans;
}

const file_span* span_holding(const std::vector<file_span>& spans, std::size_t row) {
  // Finds the first span that starts after the row, so the one before it is the sole candidate.
  // This needs the spans in ascending order of first_row.
  const auto after =
      std::upper_bound(spans.begin(), spans.end(), row,
                       [](std::size_t r, const file_span& span) { return r < span.first_row; });
  if (after == spans.begin()) return nullptr;
  const file_span& span = *(after - 1);
  // The pointer leads into the caller's vector and lasts only as long as that vector is unchanged.
  return row < span.end_row ? &span : nullptr;
}

QColor file_marker_colour() { return QColor(214, 96, 0); }

file_markers::file_markers(QCPAxisRect& rect, std::shared_ptr<const std::vector<file_span>> spans,
                           part drawn)
    : QCPLayerable(rect.parentPlot(), drawn == part::lines ? "grid" : "axes"),
      rect_(rect),
      spans_(std::move(spans)),
      drawn_(drawn) {
  setParent(&rect);                      // goes with its panel
  setAntialiased(drawn == part::names);  // lines stay one sharp pixel wide
}

void file_markers::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

QRect file_markers::clipRect() const { return rect_.rect(); }

void file_markers::draw(QCPPainter* painter) {
  if (drawn_ == part::lines) {
    draw_lines(*painter);
  } else {
    draw_names(*painter);
  }
}

void file_markers::draw_lines(QCPPainter& painter) const {
  const QCPAxis& time = *rect_.axis(QCPAxis::atBottom);
  painter.setPen(QPen(file_marker_colour(), 1, Qt::DashLine));
  for (std::size_t k = 1; k < spans_->size(); ++k) {
    const double x = std::round(time.coordToPixel(double((*spans_)[k].first_row)));
    if (x < rect_.left() || x > rect_.right()) continue;
    painter.drawLine(QLineF(x, rect_.top(), x, rect_.bottom()));
  }
}

void file_markers::draw_names(QCPPainter& painter) {
  // Emptied first, so that the list describes this draw alone.
  drawn_names_.clear();
  const QCPAxis& time = *rect_.axis(QCPAxis::atBottom);
  painter.setFont(time.tickLabelFont());
  const QFontMetricsF metrics(painter.fontMetrics());
  const double height = metrics.height() + 2 * name_padding;
  for (std::size_t k = 0; k < spans_->size(); ++k) {
    const file_span& span = (*spans_)[k];
    const double start = time.coordToPixel(double(span.first_row));
    if (start > rect_.right()) break;  // this file and the later ones begin right of the view
    const double limit = k + 1 < spans_->size()
                             ? time.coordToPixel(double((*spans_)[k + 1].first_row))
                             : double(rect_.right());
    if (limit < rect_.left()) continue;  // the file ends left of the view
    // The name stays at the panel's left edge while the file's start is scrolled out of view.
    const double left = std::max(start, double(rect_.left())) + name_gap;
    const double width = metrics.horizontalAdvance(span.name) + 2 * name_padding;
    // With starts at pixels 100 and 180, a box 76 wide would need 103 + 76 + 3 = 182, so the name
    // is left out.
    if (left + width + name_gap > std::min(limit, double(rect_.right()))) continue;

    const QRectF box(left, rect_.top() + name_gap, width, height);
    painter.fillRect(box, QColor(255, 255, 255, 220));
    painter.setPen(file_marker_colour());
    painter.drawText(box, Qt::AlignCenter, span.name);
    drawn_names_.emplace_back(span.name, box);
  }
}

}  // namespace motion
