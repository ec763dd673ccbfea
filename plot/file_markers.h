#pragma once

#include <qcustomplot.h>

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "export/file_rows.h"

namespace motion {

// The rows of the combined table that one file holds.
struct file_span {
  QString name;  // the last component of the file's path
  std::size_t first_row = 0;
  std::size_t end_row = 0;  // one past its last row
};

// The files that hold rows, in the order read; a file that added none has no first sample to mark
// and no sample to name, and is left out.
std::vector<file_span> file_spans(const std::vector<file_rows>& files, std::size_t row_count);

// The span that holds `row`, or nullptr if none does.
const file_span* span_holding(const std::vector<file_span>& spans, std::size_t row);

// Where each file begins, drawn into one panel in a colour no trace has: a thin dashed vertical
// line at the first sample of every file but the first (below the trace), or each file's name
// (above the trace) at the top left of the part of its rows in view, where it fits before the next
// file's line. Both are in data coordinates, so they move with the view.
class file_markers : public QCPLayerable {
 public:
  enum class part { lines, names };

  file_markers(QCPAxisRect& rect, std::shared_ptr<const std::vector<file_span>> spans, part drawn);

  part drawn() const { return drawn_; }
  // Where the names stand after the last replot (for checking what a reader sees); names without
  // room are left out.
  const std::vector<std::pair<QString, QRectF>>& drawn_names() const { return drawn_names_; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  void draw_lines(QCPPainter& painter) const;
  void draw_names(QCPPainter& painter);

  QCPAxisRect& rect_;
  std::shared_ptr<const std::vector<file_span>> spans_;
  part drawn_;
  std::vector<std::pair<QString, QRectF>> drawn_names_;
};

// The markers' colour: a dark orange, far from the traces' blue.
QColor file_marker_colour();

}  // namespace motion
