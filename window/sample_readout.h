#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <optional>

#include "plot/trace_figure.h"

class QCustomPlot;
class QCPItemTracer;

namespace motion {

// The time of sample `row` from the start, at `sampling_frequency` samples per second, to a tenth
// of a second: "42.3 s" below one minute, "mm:ss.s" ("03:12.2", "75:00.0") from one minute on;
// empty if the rate is not a positive number.
QString elapsed_time_text(std::size_t row, double sampling_frequency);

// What the pointer reads over a panel: the sample nearest to it, that sample's time, the name of
// the file it comes from and the panel's value there, as "sample 1057 | 42.3 s | run_2.dcm |
// value -1.25" (the value in the fewest digits that read back as it, as in the text file), or
// "... | no value" in a gap. Outside the panels it reads nothing. A small ring on the trace marks
// the sample read; it is drawn on the plot's overlay, so that following the pointer repaints
// nothing else, and not even that when the whole plot is about to be drawn anyway (panning).
class sample_readout : public QObject {
  Q_OBJECT

 public:
  sample_readout(QCustomPlot& plot, const trace_figure& figure, double sampling_frequency);

  const QString& text() const { return text_; }
  // The ring on the sample read: visible only over a value.
  const QCPItemTracer& ring() const { return *ring_; }
  // Reads nothing until the pointer moves again (as before the figure is saved or copied).
  void clear();

 signals:
  void text_changed(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads at the pointer's last position; `repaint` has the overlay repainted shortly (not needed
  // while the whole plot is being drawn).
  void update(bool repaint);
  void set_text(const QString& text);

  QCustomPlot& plot_;
  const trace_figure& figure_;
  double sampling_frequency_;
  QCPItemTracer* ring_;
  QTimer overlay_repaint_;
  std::optional<QPoint> pointer_;
  QString text_;
};

}  // namespace motion
