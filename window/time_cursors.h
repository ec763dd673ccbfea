#pragma once

#include <qcustomplot.h>

#include <memory>
#include <vector>

#include "plot/trace_figure.h"

namespace motion {

// The cursors A and B drawn into one panel: a solid vertical line at each cursor's row, above the
// trace, with its letter at the foot of the line. In data coordinates, so they move with the view.
class time_cursors : public QCPLayerable {
 public:
  time_cursors(QCPAxisRect& rect, std::shared_ptr<const cursor_pair> cursors);

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  QCPAxisRect& rect_;
  std::shared_ptr<const cursor_pair> cursors_;
};

// Draws the figure's cursors on all of its panels (the window's figure; --plot's has none).
std::vector<time_cursors*> add_time_cursors(const trace_figure& figure);

// The cursors' colour: a dark magenta, apart from the traces' blue and the file markers' orange.
QColor time_cursor_colour();

}  // namespace motion
