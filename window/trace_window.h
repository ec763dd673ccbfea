#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/site_config.h"
#include "export/file_rows.h"
#include "export/motion_table.h"
#include "figures/motion_figures.h"
#include "plot/trace_figure.h"
#include "report/report_review.h"
#include "waveform/motion_channels.h"
#include "waveform/recording_identity.h"
#include "window/report_actions.h"
#include "window/sample_readout.h"
#include "window/trace_navigation.h"

class QAction;
class QCustomPlot;
class QDockWidget;
class QLabel;
class QToolBar;

namespace motion {

class summary_pane;
class tolerance_band;
class time_cursors;

// The window of the three motion traces: the figure with its file markers, a toolbar with the
// navigation, view and saving actions (each with its keys, as the plotting windows scientists know
// have them), the mode that is on and the readout of the sample under the pointer. Its title names
// the first file and how many more there are. For review in numbers it adds the summary pane below
// the figure (hidden at first) with the tolerance band on every panel while the pane shows, two
// time cursors A and B, and the export of the rows between them.
class trace_window : public QMainWindow {
  Q_OBJECT

 public:
  // `chs` needs three entries (require_three_motion_channels); `files` are the chosen files, the
  // first one first; `sampling_frequency` is the first file's, for the readout's times. `df` is
  // in the figures' units (export_result::figures_df); `as_recorded` (if any) holds the values as
  // recorded, for the export of the rows from A to B, which is in the text file's form (none:
  // df's values are as recorded).
  trace_window(const motion_table& df, const std::vector<matched_channel>& chs,
               const std::vector<file_rows>& files, double sampling_frequency,
               const motion_table* as_recorded = nullptr);
  ~trace_window() override;

  QCustomPlot& plot() { return *plot_; }
  const trace_figure& figure() const { return figure_; }
  trace_navigation& navigation() { return *navigation_; }
  const sample_readout& readout() const { return *readout_; }
  summary_pane& summary() { return *summary_; }
  const QDockWidget& summary_dock() const { return *summary_dock_; }
  // One band per panel, in the panels' order; shown while the summary pane is.
  const std::vector<tolerance_band*>& bands() const { return bands_; }
  // Cursors A and B as drawn on each panel, in the panels' order.
  const std::vector<time_cursors*>& cursor_lines() const { return cursor_lines_; }
  const std::vector<recording_rows>& recordings() const { return recordings_; }

  // The chosen files' identifiers, in the files' order: the patient's name and ID go into the
  // title, and where the files are of several patients a warning above the traces names each
  // patient with their files. None: the window shows no identifiers.
  void show_identities(std::vector<recording_identity> identities);
  const std::vector<recording_identity>& identities() const { return identities_; }
  const QLabel& several_patients() const { return *several_patients_; }

  // Writes the rows from cursor A to B at `path` (write_selection_text_file); a failure is shown
  // in a message box that names the file and the reason.
  void export_selection_to(const QString& path);
  // Writes the session report at `path` (write_session_report) with the window's tolerance, with
  // both cursors set the selection, and `review` in its Review block (empty: "Not reviewed"); a
  // failure is shown in a message box that names the file and the reason. Recordings of several
  // patients (as show_identities tells them apart) get no report: a box says so and names them.
  // Returns whether the report was written.
  bool write_report_to(const QString& path, const report_review& review = {});

  // The recordings were fetched from `archive`: once a reviewed report is written, the window
  // offers to file it there.
  void file_reports_in(archive_settings archive);
  // Files the report at `path` in the archive on a thread of its own, as the DICOM document made
  // from the bytes the window wrote (make_report_for_filing, unless it is made already): only the
  // reviewed report the window wrote last, any other is refused. The status bar says it is under
  // way, then that it has been filed, and a box why it has not. Ends with report_filed.
  void file_report(const QString& path);

 signals:
  void closed();
  // The filing of a report has ended: filed, or not and why.
  void report_filed(bool filed, const QString& words);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  using toolbar_actions_by_name = std::map<std::string_view, QAction*>;
  void add_toolbar();
  void add_mode_and_readout(QToolBar& bar);
  void connect_toolbar(const toolbar_actions_by_name& actions);
  void follow_navigation(const toolbar_actions_by_name& actions);
  void add_window_keys();
  void save();
  void copy();
  void toggle_full_screen();
  void toggle_grid();
  void add_summary_pane();
  void show_summary(bool shown);
  void update_bands();
  void export_selection();
  void write_report();
  shown_for_report shown_for_report_now() const;
  QWidget* traces_below_warning();

  QString first_file_;
  QCustomPlot* plot_;
  trace_figure figure_;
  trace_navigation* navigation_;
  // Made after the navigation, so that it sees the pointer's moves first (the navigation takes
  // them).
  sample_readout* readout_;
  QLabel* mode_;
  QLabel* readout_text_;
  const motion_table& df_;
  const motion_table& as_recorded_;
  std::vector<std::string> panel_labels_;  // the column each panel draws
  std::vector<recording_rows> recordings_;
  std::vector<matched_channel> chs_;  // for the report
  std::vector<file_rows> files_;
  double sampling_frequency_;
  summary_pane* summary_;
  QDockWidget* summary_dock_;
  std::vector<tolerance_band*> bands_;
  std::vector<time_cursors*> cursor_lines_;
  QString files_title_;
  std::vector<recording_identity> identities_;
  QLabel* several_patients_ = nullptr;
  // Last: it reads the table, the files and the identities above.
  std::unique_ptr<report_actions> reports_;
};

// The window's size on a screen: the figure at the screen's logical resolution below the toolbar,
// made smaller where the screen's free area is smaller.
QSize trace_window_size(QSize figure, int toolbar_height, QSize available);

// "<first file's name> - Motion traces", or "<first file's name> (+N more) - Motion traces" when
// N more files were chosen.
QString trace_window_title(const std::vector<file_rows>& files);

}  // namespace motion
