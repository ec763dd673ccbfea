#include "window/time_cursors.h"

#include <cmath>
#include <utility>

namespace motion {
namespace {

// Room between the line and its letter, and between the letter and the panel's foot, in pixels.
constexpr double letter_gap = 3;

}  // namespace

QColor time_cursor_colour() { return QColor(170, 0, 130); }

time_cursors::time_cursors(QCPAxisRect& rect, std::shared_ptr<const cursor_pair> cursors)
    : QCPLayerable(rect.parentPlot(), QStringLiteral("axes")),
      rect_(rect),
      cursors_(std::move(cursors)) {
  setParent(&rect);  // goes with its panel
}

void time_cursors::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  // The lines stay one sharp pixel wide; the letters are drawn with antialiasing of their own.
  applyAntialiasingHint(painter, false, QCP::aeOther);
}

QRect time_cursors::clipRect() const { return rect_.rect(); }

void time_cursors::draw(QCPPainter* painter) {
  const QCPAxis& time = *rect_.axis(QCPAxis::atBottom);
  painter->setFont(time.tickLabelFont());
  const QFontMetricsF metrics(painter->fontMetrics());
  for (const auto& [row, letter] :
       {std::pair{cursors_->a, QStringLiteral("A")}, std::pair{cursors_->b, QStringLiteral("B")}}) {
    if (!row) continue;
    const double x = std::round(time.coordToPixel(double(*row)));
    if (x < rect_.left() || x > rect_.right()) continue;
    painter->setPen(QPen(time_cursor_colour(), 1));
    painter->drawLine(QLineF(x, rect_.top(), x, rect_.bottom()));
    const QRectF box(x + letter_gap, rect_.bottom() - letter_gap - metrics.height(),
                     metrics.horizontalAdvance(letter) + 1, metrics.height());
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->drawText(box, Qt::AlignCenter, letter);
  }
}

std::vector<time_cursors*> add_time_cursors(const trace_figure& figure) {
  std::vector<time_cursors*> drawn;
  for (const auto& panel : figure.panels)
    drawn.push_back(new time_cursors(*panel.rect, figure.cursors));
  return drawn;
}

}  // namespace motion
