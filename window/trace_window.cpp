/*
 * Builds the window around one plot of motion traces, with a toolbar, window keys, a pane of
 * figures and a tolerance band on each panel. The actions come from one table and are connected by
 * name to the navigation or to the window's own methods. The navigation answers with
 * history_changed and mode_changed, from which the buttons, the mode label and the pane take their
 * state. The cursor pair reached through figure_ is shared: the pane, the export and the report
 * read it there. The constructor sets the parts up in a fixed order and sizes the window last,
 * since that needs the toolbar.
 */
#include "window/trace_window.h"

#include <qcustomplot.h>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/figures_for_people.h"
#include "files/export_error.h"
#include "plot/figure_image_path.h"
#include "plot/figure_settings.h"
#include "plot/save_figure.h"
#include "plot/tolerance_band.h"
#include "report/file_checksum.h"
#include "report/patients_shown.h"
#include "window/failure_said.h"
#include "window/selection_text_file.h"
#include "window/summary_pane.h"
#include "window/time_cursors.h"
#include "window/toolbar_icons.h"

namespace motion {
namespace {

// Adding the action to the owner is what makes its shortcuts work even when no toolbar or menu
// shows it. The owner is also the action's parent and deletes it.
QAction* add_action(QWidget& owner, const char* name, const QString& text, const QString& tip,
                    const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, &owner);
  action->setObjectName(name);
  action->setToolTip(tip);
  action->setShortcuts(keys);
  owner.addAction(action);
  return action;
}

// An action of the window as the table below lists it: the name it is found by, its text, its tip
// (which names its keys), its keys, its icon where the toolbar shows it (none: its keys only), and
// whether it is on or off.
struct window_action {
  // The defaults let an entry stop after its keys: it then has no icon and cannot be checked, as
  // with the two actions that set a cursor.
  window_action(const char* name, const char* text, const char* tip, QList<QKeySequence> keys,
                std::optional<toolbar_icon> icon = std::nullopt, bool checkable = false)
      : name(name), text(text), tip(tip), keys(std::move(keys)), icon(icon), checkable(checkable) {}

  // The three texts are kept as bare pointers, not copied, so they must outlive the entry. The
  // string literals in the table do.
  const char* name;
  const char* text;
  const char* tip;
  QList<QKeySequence> keys;
  std::optional<toolbar_icon> icon;
  bool checkable;
};
constexpr bool on_off = true;  // a checkable action

// The toolbar's actions and the cursors' keys, in the order they are made.
std::vector<window_action> toolbar_actions() {
  using action = window_action;
  // The names tie three places together: this table, toolbar_groups and the lookups in
  // connect_toolbar and follow_navigation. A name changed here must be changed there too, because
  // those look it up with at() and expect to find it.
  return {
      action("home", "Home", "Reset to the full view (h, r, Home)",
             {Qt::Key_H, Qt::Key_R, Qt::Key_Home}, toolbar_icon::home),
      action("back", "Back", "Back to the previous view (Left, c, Backspace)",
             {Qt::Key_Left, Qt::Key_C, Qt::Key_Backspace}, toolbar_icon::back),
      action("forward", "Forward", "Forward to the next view (Right, v)",
             {Qt::Key_Right, Qt::Key_V}, toolbar_icon::forward),
      action("pan", "Pan",
             "Pan with the left button, zoom with the right (p); hold x or y to keep to one axis",
             {Qt::Key_P}, toolbar_icon::pan, on_off),
      action("zoom", "Zoom",
             "Zoom to a rectangle: drag with the left button to zoom in, with the right to zoom "
             "out (o); hold x or y to keep to one axis",
             {Qt::Key_O}, toolbar_icon::zoom, on_off),
      action("fit_values", "Fit values", "Fit each panel's values to the time in view (a)",
             {Qt::Key_A}, toolbar_icon::fit_values),
      action("file_markers", "Files", "Show or hide where each file begins (m)", {Qt::Key_M},
             toolbar_icon::file_markers, on_off),
      action("save", "Save", "Save the figure as PNG, PDF or JPEG (s, Ctrl+S)",
             {Qt::Key_S, QKeySequence::Save}, toolbar_icon::save),
      action("copy", "Copy", "Copy the figure to the clipboard (Ctrl+C)", {QKeySequence::Copy},
             toolbar_icon::copy),
      action("summary", "Figures",
             "Show or hide the motion figures, and the tolerance band on every panel (n)",
             {Qt::Key_N}, toolbar_icon::summary, on_off),
      action("cursor_a", "Cursor A",
             "Put cursor A at the sample under the pointer (1, or Shift+left click)", {Qt::Key_1}),
      action("cursor_b", "Cursor B",
             "Put cursor B at the sample under the pointer (2, or Shift+right click)", {Qt::Key_2}),
      action("clear_cursors", "Clear cursors",
             "Cursors: A at the sample under the pointer (1, Shift+left click), B (2, Shift+right "
             "click); clear both (0, Delete)",
             {Qt::Key_0, Qt::Key_Delete}, toolbar_icon::clear_cursors),
      action("export_selection", "Export A-B",
             "Write the rows from cursor A to B as a text file (e)", {Qt::Key_E},
             toolbar_icon::export_selection),
      // r already goes home, as in the plotting windows scientists know.
      action("report", "Report\u2026",
             "Write the session report, a PDF page to sign and file, with the review typed in, "
             "the figures at this tolerance and the selection from A to B (Shift+R, Ctrl+P)",
             {QKeySequence(Qt::SHIFT | Qt::Key_R), QKeySequence::Print}, toolbar_icon::report)};
}

// The toolbar from left to right, in groups with a separator between them.
constexpr std::string_view toolbar_groups[][3] = {{"home", "back", "forward"},
                                                  {"pan", "zoom"},
                                                  {"fit_values", "file_markers"},
                                                  {"summary", "clear_cursors", "export_selection"},
                                                  {"save", "copy", "report"}};

// Goes through the overload above for the name, texts and keys, then adds what only table entries
// have. An entry without an icon keeps an action without one.
QAction* add_action(QWidget& owner, const window_action& entry, const QColor& ink) {
  QAction* action = add_action(owner, entry.name, entry.text, entry.tip, entry.keys);
  if (entry.icon) action->setIcon(make_toolbar_icon(*entry.icon, ink));
  action->setCheckable(entry.checkable);
  return action;
}

// The figure's size in inches becomes pixels separately for each direction, as a screen's two
// resolutions can differ. The result is rounded to the nearest pixel, not cut off: 7.3 inches at
// 96 dots per inch is 700.8, so 701.
QSize figure_pixels(const QScreen& screen) {
  return {static_cast<int>(std::lround(figure_width_inches * screen.logicalDotsPerInchX())),
          static_cast<int>(std::lround(figure_height_inches * screen.logicalDotsPerInchY()))};
}

// The figure file suggested first: beside the first recording, named after it.
QString suggested_figure_path(const QString& first_file) {
  return QString::fromStdString(with_extension(first_file.toStdString(), ".png"));
}

// The selection's text file suggested first: beside the first recording, named after it and the
// rows it holds.
QString suggested_selection_path(const QString& first_file, std::size_t from, std::size_t to) {
  // The cursors may stand in either order, so the smaller row is named first: A at 500 and B at
  // 120 give "_rows_120-500.txt".
  return QString::fromStdString(
      with_extension(first_file.toStdString(), "_rows_" + std::to_string(std::min(from, to)) + "-" +
                                                   std::to_string(std::max(from, to)) + ".txt"));
}

// Label k belongs to panel k, and update_bands relies on that. A channel without a label therefore
// gives an empty string and is not skipped, which would shift the labels after it. Channels past
// panel_count are left out.
std::vector<std::string> labels_of(const std::vector<matched_channel>& chs) {
  std::vector<std::string> labels;
  for (std::size_t k = 0; k < panel_count && k < chs.size(); ++k)
    labels.push_back(chs[k].definition.label.value_or(""));
  return labels;
}

// The pane's height when it is shown: its field and a few rows of the table, the figure keeping
// most of the window.
constexpr int summary_pane_height = 260;

}  // namespace

// boundedTo takes the smaller value for width and height separately. A figure of 1000 x 800 with a
// toolbar of 40 on a screen with 1920 x 820 free gives 1000 x 820: the height is cut and the width
// stays.
QSize trace_window_size(QSize figure, int toolbar_height, QSize available) {
  return QSize(figure.width(), figure.height() + toolbar_height).boundedTo(available);
}

// Names the first file without its folder and counts the others: three files starting with "a.dcm"
// give "a.dcm (+2 more) - Motion traces". With no files the name is left empty, so front() is
// never called on an empty list.
QString trace_window_title(const std::vector<file_rows>& files) {
  QString title =
      files.empty() ? QString() : QFileInfo(QString::fromStdString(files.front().path)).fileName();
  if (files.size() > 1) title += QStringLiteral(" (+%1 more)").arg(files.size() - 1);
  return title + QStringLiteral(" - Motion traces");
}

// Members are initialised in the order the class declares them, not in the order of this list.
// Several here are built from others: navigation_, readout_ and cursor_lines_ need figure_, which
// needs plot_, and summary_ needs recordings_. Moving a declaration can therefore hand over a
// member that is not built yet. A null as_recorded means that the table shown is also the one
// exported.
trace_window::trace_window(const motion_table& df, const std::vector<matched_channel>& chs,
                           const std::vector<file_rows>& files, double sampling_frequency,
                           const motion_table* as_recorded)
    : first_file_(files.empty() ? QString() : QString::fromStdString(files.front().path)),
      plot_(new QCustomPlot(this)),
      figure_(build_trace_figure(*plot_, df, chs, files)),
      navigation_(new trace_navigation(*plot_, figure_)),
      readout_(new sample_readout(*plot_, figure_, sampling_frequency)),
      mode_(new QLabel(this)),
      readout_text_(new QLabel(this)),
      df_(df),
      as_recorded_(as_recorded ? *as_recorded : df),
      panel_labels_(labels_of(chs)),
      recordings_(recording_rows_of(files, df.row_count())),
      chs_(chs),
      files_(files),
      sampling_frequency_(sampling_frequency),
      summary_(new summary_pane(df, recordings_, sampling_frequency, value_decimals(files))),
      summary_dock_(new QDockWidget(QStringLiteral("Motion figures"), this)),
      cursor_lines_(add_time_cursors(figure_)),
      reports_(std::make_unique<report_actions>(*this, df_, chs_, files_, sampling_frequency_,
                                                identities_,
                                                [this] { return shown_for_report_now(); })) {
  connect(reports_.get(), &report_actions::report_filed, this, &trace_window::report_filed);
  // Kept apart from the window's title so that show_identities can build a new title from it each
  // time, without piling one patient's text on another's.
  files_title_ = trace_window_title(files);
  setWindowTitle(files_title_);
  setCentralWidget(traces_below_warning());
  // One band for each panel, in the same order, so that bands_[k], figure_.panels[k] and
  // panel_labels_[k] mean the same panel. The bands stay hidden until show_summary shows them with
  // the pane.
  for (std::size_t k = 0; k < figure_.panels.size(); ++k) {
    const trace_panel& panel = figure_.panels[k];
    bands_.push_back(new tolerance_band(*panel.rect, panel.graph->data(), k == 0));
    bands_.back()->setVisible(false);
  }
  add_summary_pane();
  add_toolbar();
  add_window_keys();
  plot_->setFocus();

  // The window has not been laid out yet, so the toolbar's height is taken from its size hint.
  // findChild finds the toolbar only because add_toolbar has already run.
  const QScreen& on = *screen();
  const int toolbar_height = findChild<QToolBar*>()->sizeHint().height();
  resize(trace_window_size(figure_pixels(on), toolbar_height, on.availableGeometry().size()));
}

// The traces with room above them for the warning that the files are of several patients,
// hidden until then.
QWidget* trace_window::traces_below_warning() {
  // Creates the label that show_identities later fills, so this has to run before any identities
  // are shown. The layout also makes the plot a child of the new widget.
  auto* traces = new QWidget(this);
  several_patients_ = new QLabel(traces);
  several_patients_->setObjectName("several_patients");
  // Plain text keeps characters such as < in the warning as they are, where the label might
  // otherwise take the text for rich text.
  several_patients_->setTextFormat(Qt::PlainText);
  several_patients_->setWordWrap(true);
  several_patients_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  several_patients_->setStyleSheet(QStringLiteral(
      "QLabel { background: #fff3cd; color: #5c4300; border: 1px solid #e0b040; padding: 6px; }"));
  several_patients_->hide();
  auto* layout = new QVBoxLayout(traces);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(several_patients_);
  // The stretch of 1 gives the plot the spare height, so the warning takes no more than its lines
  // need, and nothing while it is hidden.
  layout->addWidget(plot_, 1);
  return traces;
}

// Can be called again for other recordings: the title, the warning and the word about a filed
// report are each replaced or cleared. The identities are stored first, because the steps below,
// including the checksum callback, read them from the member.
void trace_window::show_identities(std::vector<recording_identity> identities) {
  identities_ = std::move(identities);
  reports_->clear_filed_word();  // said of the recordings shown before
  const std::vector<patient_files> patients = patients_of(identities_);
  setWindowTitle(title_with_patient(patients, files_title_));
  // Only files without a SOPInstanceUID are read again, for their checksum.
  const QStringList repeated =
      repeated_recordings_warning(identities_, [this](std::size_t k) -> std::string {
        try {
          return sha256_of_file(identities_[k].file);
        } catch (const export_error&) {
          return "unreadable file " + std::to_string(k);  // the same as no other
        }
      });
  // The one label carries both kinds of warning, that of several patients first, each on its own
  // line. With neither, the list is empty and the label is hidden again, even if an earlier call
  // had shown it.
  QStringList warnings;
  if (patients.size() > 1) warnings << several_patients_warning(patients);
  warnings << repeated;
  several_patients_->setText(warnings.join(QLatin1Char('\n')));
  several_patients_->setVisible(!warnings.isEmpty());
}

void trace_window::add_toolbar() {
  QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Keeps a right click on the toolbar from being passed on to the main window, whose own menu
  // could hide the toolbar.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);

  // Icons are drawn in the palette's text colour, so that they stand out from the background as
  // the button texts do.
  const QColor ink = palette().color(QPalette::WindowText);
  toolbar_actions_by_name actions;
  for (const window_action& entry : toolbar_actions())
    actions[entry.name] = add_action(*this, entry, ink);
  QAction* files = actions.at("file_markers");
  // Set before connect_toolbar connects the toggled signal, so taking over the figure's present
  // state does not set off a redraw.
  files->setChecked(file_markers_shown(figure_));
  files->setEnabled(!figure_.markers.empty());  // one file: nothing to mark

  // Each group has three places, and those not filled hold empty names, which are passed over. The
  // groups are compared by address, so a separator goes before each group but the first.
  for (const auto& group : toolbar_groups) {
    if (&group != &toolbar_groups[0]) bar->addSeparator();
    for (const std::string_view name : group)
      if (!name.empty()) bar->addAction(actions.at(name));
  }
  add_mode_and_readout(*bar);
  connect_toolbar(actions);
}

// At the toolbar's right: the mode that is on, and the readout of the sample under the pointer.
void trace_window::add_mode_and_readout(QToolBar& bar) {
  // An empty widget that takes up the free width and so pushes the mode and the readout to the
  // right.
  auto* spacer = new QWidget(&bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar.addWidget(spacer);
  mode_->setObjectName("mode");
  // Room for the longer of the two mode texts from the start, so that changing the mode does not
  // move the readout beside it.
  mode_->setMinimumWidth(fontMetrics().horizontalAdvance("zoom mode") + 16);
  bar.addWidget(mode_);
  readout_text_->setObjectName("readout");
  readout_text_->setTextFormat(Qt::PlainText);
  // Measured on a long sample text, with a value of 17 significant digits, so that the toolbar
  // does not shift as the pointer moves over short and long values. It is a minimum: a longer text
  // can still widen the label.
  readout_text_->setMinimumWidth(fontMetrics().horizontalAdvance(
      "sample 0000000 | 00:00.0 | motion_recording_0.dcm | value -0.30000000000000004"));
  bar.addWidget(readout_text_);
}

void trace_window::connect_toolbar(const toolbar_actions_by_name& actions) {
  connect(actions.at("home"), &QAction::triggered, navigation_, &trace_navigation::home);
  connect(actions.at("back"), &QAction::triggered, navigation_, &trace_navigation::back);
  connect(actions.at("forward"), &QAction::triggered, navigation_, &trace_navigation::forward);
  // Pan and zoom listen to triggered, not toggled. follow_navigation calls setChecked when the
  // mode changes, which emits toggled but not triggered; with toggled here, that would call
  // toggle_mode again and upset the mode just chosen.
  connect(actions.at("pan"), &QAction::triggered, navigation_,
          [this] { navigation_->toggle_mode(trace_navigation::mode::pan); });
  connect(actions.at("zoom"), &QAction::triggered, navigation_,
          [this] { navigation_->toggle_mode(trace_navigation::mode::zoom); });
  connect(actions.at("fit_values"), &QAction::triggered, navigation_,
          &trace_navigation::fit_values);
  // A queued replot waits for the next turn of the event loop, so several requests made together
  // lead to one redraw.
  connect(actions.at("file_markers"), &QAction::toggled, this, [this](bool shown) {
    show_file_markers(figure_, shown);
    plot_->replot(QCustomPlot::rpQueuedReplot);
  });
  connect(actions.at("save"), &QAction::triggered, this, &trace_window::save);
  connect(actions.at("copy"), &QAction::triggered, this, &trace_window::copy);
  // Connected to toggled, so the pane follows the button's state whether a user or the program
  // changes it.
  connect(actions.at("summary"), &QAction::toggled, this, &trace_window::show_summary);
  connect(actions.at("cursor_a"), &QAction::triggered, navigation_,
          [this] { navigation_->set_cursor_at_pointer(trace_navigation::cursor::a); });
  connect(actions.at("cursor_b"), &QAction::triggered, navigation_,
          [this] { navigation_->set_cursor_at_pointer(trace_navigation::cursor::b); });
  connect(actions.at("clear_cursors"), &QAction::triggered, navigation_,
          &trace_navigation::clear_cursors);
  connect(actions.at("export_selection"), &QAction::triggered, this,
          &trace_window::export_selection);
  connect(actions.at("report"), &QAction::triggered, this, &trace_window::write_report);
  follow_navigation(actions);
  connect(readout_, &sample_readout::text_changed, readout_text_, &QLabel::setText);
}

// The actions follow the navigation: back and forward where there is a view to go to, the
// cursors' actions where cursors are set, pan and zoom checked while their mode is on.
void trace_window::follow_navigation(const toolbar_actions_by_name& actions) {
  QAction* back = actions.at("back");
  QAction* forward = actions.at("forward");
  QAction* clear_cursors = actions.at("clear_cursors");
  QAction* export_selection = actions.at("export_selection");
  // The cursors move with the history: the pane and the actions follow every step.
  auto update_history_actions = [this, back, forward, clear_cursors, export_selection] {
    back->setEnabled(navigation_->history().can_go_back());
    forward->setEnabled(navigation_->history().can_go_forward());
    const cursor_pair& cursors = *figure_.cursors;
    clear_cursors->setEnabled(cursors.a || cursors.b);
    export_selection->setEnabled(cursors.both_set());
    summary_->set_cursors(cursors);
  };
  connect(navigation_, &trace_navigation::history_changed, this, update_history_actions);
  // Called once by hand, since the buttons and the pane need their first state before any
  // history_changed arrives.
  update_history_actions();
  QAction* pan = actions.at("pan");
  QAction* zoom = actions.at("zoom");
  // A click has already flipped the button's own check mark, but the mode decides: going from pan
  // to zoom unchecks pan here, so the two are never checked together.
  connect(navigation_, &trace_navigation::mode_changed, this,
          [this, pan, zoom](trace_navigation::mode now) {
            pan->setChecked(now == trace_navigation::mode::pan);
            zoom->setChecked(now == trace_navigation::mode::zoom);
            mode_->setText(now == trace_navigation::mode::pan    ? "pan mode"
                           : now == trace_navigation::mode::zoom ? "zoom mode"
                                                                 : "");
          });
}

// These actions are not on the toolbar and work by their keys alone, through the window they are
// added to.
void trace_window::add_window_keys() {
  QAction* close_window = add_action(*this, "close", "Close", "Close the window (q, Ctrl+W)",
                                     {Qt::Key_Q, QKeySequence(Qt::CTRL | Qt::Key_W)});
  QAction* full_screen =
      add_action(*this, "full_screen", "Full screen", "Full screen on and off (f)", {Qt::Key_F});
  QAction* grid =
      add_action(*this, "grid", "Grid", "Grid on all panels on and off (g)", {Qt::Key_G});
  connect(close_window, &QAction::triggered, this, &QWidget::close);
  connect(full_screen, &QAction::triggered, this, &trace_window::toggle_full_screen);
  connect(grid, &QAction::triggered, this, &trace_window::toggle_grid);
}

void trace_window::add_summary_pane() {
  summary_dock_->setObjectName("summary_dock");
  summary_dock_->setFeatures(QDockWidget::NoDockWidgetFeatures);  // the toolbar shows and hides it
  summary_dock_->setAllowedAreas(Qt::BottomDockWidgetArea);
  // The dock becomes the parent of the pane, which was created without one, and from then on owns
  // it.
  summary_dock_->setWidget(summary_);
  addDockWidget(Qt::BottomDockWidgetArea, summary_dock_);
  summary_dock_->hide();  // the window opens with the figure alone

  QAction* copy_summary =
      add_action(*this, "copy_summary", "Copy figures",
                 "Copy the figures as tab-separated text, for a spreadsheet (Ctrl+Shift+C)",
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
  // Starts disabled like the hidden pane, and then follows the dock's visibility, so the keys copy
  // nothing while the figures are out of sight.
  copy_summary->setEnabled(false);
  QPushButton& copy_button = summary_->copy_button();
  copy_button.setToolTip(copy_summary->toolTip());
  // The button triggers the action instead of copying by itself, so the click and the keys take
  // the same path.
  connect(&copy_button, &QPushButton::clicked, copy_summary, &QAction::trigger);
  connect(copy_summary, &QAction::triggered, summary_, &summary_pane::copy_table);
  connect(summary_dock_, &QDockWidget::visibilityChanged, copy_summary, &QAction::setEnabled);
  // A new tolerance or reference changes what the bands show, so both signals recompute them
  // before asking for the redraw.
  const auto redraw_bands = [this] {
    update_bands();
    plot_->replot(QCustomPlot::rpQueuedReplot);
  };
  connect(summary_, &summary_pane::tolerance_changed, this, redraw_bands);
  connect(summary_, &summary_pane::reference_changed, this, redraw_bands);
}

void trace_window::show_summary(bool shown) {
  // Nothing to do when the pane is already as asked; this also spares the recomputing and the
  // redraw.
  if (shown == summary_dock_->isVisible()) return;
  if (shown) {
    update_bands();  // before the pane shows, so that figures and band appear together
    summary_dock_->show();
    // Asked for at each showing, so the pane comes back at this height even if it was dragged to
    // another before.
    resizeDocks({summary_dock_}, {summary_pane_height}, Qt::Vertical);
  } else {
    summary_dock_->hide();
    // The pane's field may have held the keyboard focus; the plot takes it back.
    plot_->setFocus();
  }
  for (tolerance_band* band : bands_) band->setVisible(shown);
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Gives each band one stretch for each recording, from its first row to one past its last: 50 rows
// from row 100 give 100 and 150. Where the pane has no figures for that recording and label, the
// stretch is still added, with its reference left empty. There must be at least as many labels as
// bands, since panel_labels_[k] is read unchecked.
void trace_window::update_bands() {
  const figures_of_recordings& figures = summary_->figures();
  for (std::size_t k = 0; k < bands_.size(); ++k) {
    std::vector<band_stretch> stretches;
    for (std::size_t r = 0; r < recordings_.size(); ++r) {
      const recording_rows& recording = recordings_[r];
      band_stretch stretch{recording.first_row, recording.first_row + recording.row_count, {}};
      if (const axis_figures* row = figures.find(r, panel_labels_[k]))
        stretch.reference = row->reference;
      stretches.push_back(stretch);
    }
    bands_[k]->set(std::move(stretches), summary_->tolerance());
  }
}

void trace_window::export_selection() {
  // A copy of the pair, so the rows offered in the file name are the ones checked here.
  // export_selection_to reads the cursors again when it writes.
  const cursor_pair cursors = *figure_.cursors;
  if (!cursors.both_set()) return;
  const QString path =
      QFileDialog::getSaveFileName(this, "Export the rows from A to B",
                                   suggested_selection_path(first_file_, *cursors.a, *cursors.b),
                                   "Text files (*.txt);;All files (*)");
  if (!path.isEmpty()) export_selection_to(path);
}

void trace_window::export_selection_to(const QString& path) {
  const cursor_pair cursors = *figure_.cursors;
  // Checked here as well, because this can be called with a path directly, without the dialog; the
  // cursors are dereferenced below.
  if (!cursors.both_set()) return;
  // The rows come from as_recorded_, which can be another table than the one drawn. Whatever is
  // thrown ends here as a message, since Qt does not support exceptions leaving a slot.
  try {
    // In the system's own form, as the chosen files' names are, so that a message shows it so.
    write_selection_text_file(QDir::toNativeSeparators(path).toStdString(), as_recorded_,
                              recordings_, *cursors.a, *cursors.b, sampling_frequency_);
  } catch (...) {
    // std::current_exception gives the failure only while it is being handled, so the words have
    // to be fetched inside the catch block.
    QMessageBox::warning(this, "Export the rows from A to B",
                         QStringLiteral("The rows from A to B could not be written.\n%1")
                             .arg(QString::fromStdString(words_of(std::current_exception()))));
  }
}

// Defined here, where report_actions is a complete type, as the std::unique_ptr in reports_ needs
// to delete it.
trace_window::~trace_window() = default;

void trace_window::write_report() { reports_->write_report(); }

bool trace_window::write_report_to(const QString& path, const report_review& review) {
  return reports_->write_report_to(path, review);
}

void trace_window::file_reports_in(archive_settings archive) {
  reports_->file_reports_in(std::move(archive));
}

void trace_window::file_report(const QString& path) { reports_->file_report(path); }

// Handed to reports_ as a callback, so the tolerance, reference and cursors are those at the
// moment it is called, not those at construction. The cursors go in as a pair or not at all: with
// A alone set, both stay empty.
shown_for_report trace_window::shown_for_report_now() const {
  shown_for_report shown{summary_->tolerance(), summary_->reference(), {}, {}};
  const cursor_pair cursors = *figure_.cursors;
  if (cursors.both_set()) {
    shown.cursor_a = cursors.a;
    shown.cursor_b = cursors.b;
  }
  return shown;
}

void trace_window::save() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(
      this, "Save the figure", suggested_figure_path(first_file_), figure_file_filters, &filter);
  if (path.isEmpty()) return;
  // A typed extension wins over the chosen type. For a type with a single pattern, "(*.pdf)", the
  // text from the dot on is ".pdf)", which has no space to cut at, so the closing bracket is
  // removed separately.
  if (extension_of(path.toStdString()).empty()) {
    // No extension typed: take the chosen type's, "(*.png ...)" giving ".png".
    path += filter.mid(filter.indexOf("*.") + 1).section(' ', 0, 0).remove(')');
  }
  readout_->clear();  // the ring on the sample read is no part of the figure
  // A PDF is a page of the figure's size in inches; images have the window's pixels.
  const bool pdf = figure_image_type_of(path.toStdString()) == figure_image_type::pdf;
  bool saved = false;
  try {
    // Saving can fail in two ways, each with its own message: by an exception, after which the
    // method returns, or by a false result, reported further down with advice on folder and
    // extension.
    saved = save_figure(*plot_, path, pdf ? pdf_page_width : 0, pdf ? pdf_page_height : 0);
  } catch (...) {  // out of memory for the image, above all: said, and the window goes on
    say_failure(
        this, "Save the figure",
        QStringLiteral("The figure could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
    return;
  }
  if (!saved) {
    QMessageBox::warning(this, "Save the figure",
                         QStringLiteral("The figure could not be saved to %1.\nUse a folder you "
                                        "can write to and the extension .png, .pdf, .jpg or .jpeg.")
                             .arg(QDir::toNativeSeparators(path)));
  }
}

void trace_window::copy() {
  // As in save, the ring on the sample read has to go before the picture is taken.
  readout_->clear();
  try {
    QGuiApplication::clipboard()->setPixmap(plot_->toPixmap());
  } catch (...) {
    say_failure(this, "Copy the figure", QStringLiteral("The figure could not be copied."));
  }
}

// The present state is asked of the figure and not kept in a flag here, so the two cannot
// disagree.
void trace_window::toggle_grid() {
  show_grid(figure_, !grid_shown(figure_));
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void trace_window::toggle_full_screen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

// The base class handles the event first. closed() is emitted only if the event is still accepted
// after that, so a refused close is not announced.
void trace_window::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

}  // namespace motion
