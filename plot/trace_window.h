#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "plot/sample_readout.h"
#include "plot/trace_figure.h"
#include "plot/trace_navigation.h"
#include "waveform/motion_channels.h"

class QCustomPlot;
class QLabel;

namespace motion {

// The window of the three motion traces: the figure with its file markers, a toolbar with the
// navigation, view and saving actions (each with its keys, as the plotting windows scientists know
// have them), the mode that is on and the readout of the sample under the pointer. Its title names
// the first file and how many more there are.
class trace_window : public QMainWindow {
  Q_OBJECT

 public:
  // `chs` needs three entries (require_three_motion_channels); `files` are the chosen files, the
  // first one first; `sampling_frequency` is the first file's, for the readout's times.
  trace_window(const motion_table& df, const std::vector<matched_channel>& chs,
               const std::vector<file_rows>& files, double sampling_frequency);

  QCustomPlot& plot() { return *plot_; }
  const trace_figure& figure() const { return figure_; }
  trace_navigation& navigation() { return *navigation_; }
  const sample_readout& readout() const { return *readout_; }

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
  void toggle_grid();

  QString first_file_;
  QCustomPlot* plot_;
  trace_figure figure_;
  trace_navigation* navigation_;
  // Made after the navigation, so that it sees the pointer's moves first (the navigation takes
  // them).
  sample_readout* readout_;
  QLabel* mode_;
  QLabel* readout_text_;
};

// The window's size on a screen: the figure at the screen's logical resolution below the toolbar,
// made smaller where the screen's free area is smaller.
QSize trace_window_size(QSize figure, int toolbar_height, QSize available);

// "<first file's name> - Motion traces", or "<first file's name> (+N more) - Motion traces" when
// N more files were chosen.
QString trace_window_title(const std::vector<file_rows>& files);

}  // namespace motion
