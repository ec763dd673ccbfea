#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "export/motion_table.h"
#include "plot/trace_figure.h"
#include "plot/trace_navigation.h"
#include "waveform/motion_channels.h"

class QCustomPlot;
class QLabel;

namespace motion {

// The window of the three motion traces: the figure, a toolbar with the navigation and saving
// actions (each with its keys, as the plotting windows scientists know have them) and a readout
// of the mouse position in data units. Its title names the first file.
class trace_window : public QMainWindow {
  Q_OBJECT

 public:
  // `chs` needs three entries (require_three_motion_channels).
  trace_window(const motion_table& df, const std::vector<matched_channel>& chs,
               const std::string& first_file);

  QCustomPlot& plot() { return *plot_; }
  const trace_figure& figure() const { return figure_; }
  trace_navigation& navigation() { return *navigation_; }

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_toolbar();
  void add_window_keys();
  void save();
  void copy();
  void toggle_full_screen();

  QString first_file_;
  QCustomPlot* plot_;
  trace_figure figure_;
  trace_navigation* navigation_;
  QLabel* coordinates_;
};

// The window's size on a screen: the figure at the screen's logical resolution below the toolbar,
// made smaller where the screen's free area is smaller.
QSize trace_window_size(QSize figure, int toolbar_height, QSize available);

}  // namespace motion
