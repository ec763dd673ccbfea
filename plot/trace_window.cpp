/*
 * Assembles a main window around one plot widget. The constructor draws the figure first, then
 * creates the navigation and the readout on that same plot and figure, and its body adds the
 * toolbar and the extra shortcuts before it works out the window's size. Control runs from an
 * action to the navigation or to a method here, and the navigation's signals come back to set
 * which buttons are enabled or checked and the mode label. Saving and copying both clear the
 * readout before the plot is rendered.
 */
#include "plot/trace_window.h"

#include <qcustomplot.h>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <cmath>

#include "plot/figure_image_path.h"
#include "plot/figure_settings.h"
#include "plot/save_figure.h"
#include "plot/toolbar_icons.h"

namespace motion {
namespace {

// Adding the action to `owner` itself makes its shortcuts work in the window even when no toolbar
// button shows it, as with close, full screen and grid. `owner` is also the action's parent and
// deletes it.
QAction* add_action(QWidget& owner, const char* name, const QString& text, const QString& tip,
                    const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, &owner);
  action->setObjectName(name);
  action->setToolTip(tip);
  action->setShortcuts(keys);
  owner.addAction(action);
  return action;
}

// Rounds to the nearest pixel where a plain cast would cut off: 7.3 inches at 96 dots per inch is
// 700.8, which gives 701 and not 700. Width and height use their own resolution, as the two can
// differ.
QSize figure_pixels(const QScreen& screen) {
  return {static_cast<int>(std::lround(figure_width_inches * screen.logicalDotsPerInchX())),
          static_cast<int>(std::lround(figure_height_inches * screen.logicalDotsPerInchY()))};
}

// The figure file suggested first: beside the first recording, named after it.
QString suggested_figure_path(const QString& first_file) {
  return QString::fromStdString(with_extension(first_file.toStdString(), ".png"));
}

}  // namespace

// The bound applies to width and height separately, so the proportions can change: a 1000 x 800
// figure with a 40 pixel toolbar on a free area of 1920 x 800 gives 1000 x 800, leaving 760 for
// the figure.
QSize trace_window_size(QSize figure, int toolbar_height, QSize available) {
  return QSize(figure.width(), figure.height() + toolbar_height).boundedTo(available);
}

QString trace_window_title(const std::vector<file_rows>& files) {
  QString title =
      files.empty() ? QString() : QFileInfo(QString::fromStdString(files.front().path)).fileName();
  // Three files give " (+2 more)". The test also keeps the unsigned subtraction from wrapping
  // round when the list is empty.
  if (files.size() > 1) title += QStringLiteral(" (+%1 more)").arg(files.size() - 1);
  return title + QStringLiteral(" - Motion traces");
}

// Members are initialized in the order the class declares them, whatever the order written here:
// `plot_` must exist before `figure_` is built into it, and `figure_` before the navigation and
// the readout receive it. Keep the declarations in that order. The plot and the labels are
// children of the window, which deletes them.
trace_window::trace_window(const motion_table& df, const std::vector<matched_channel>& chs,
                           const std::vector<file_rows>& files, double sampling_frequency)
    : first_file_(files.empty() ? QString() : QString::fromStdString(files.front().path)),
      plot_(new QCustomPlot(this)),
      figure_(build_trace_figure(*plot_, df, chs, files)),
      navigation_(new trace_navigation(*plot_, figure_)),
      readout_(new sample_readout(*plot_, figure_, sampling_frequency)),
      mode_(new QLabel(this)),
      readout_text_(new QLabel(this)) {
  setWindowTitle(trace_window_title(files));
  setCentralWidget(plot_);
  add_toolbar();
  add_window_keys();
  plot_->setFocus();

  const QScreen& on = *screen();
  // Finds the toolbar by type and uses the result without a null check, so add_toolbar() has to
  // run before this.
  const int toolbar_height = findChild<QToolBar*>()->sizeHint().height();
  resize(trace_window_size(figure_pixels(on), toolbar_height, on.availableGeometry().size()));
}

void trace_window::add_toolbar() {
  QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Without this, a right click on the toolbar would open the main window's own menu, which can
  // hide the toolbar.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);

  QAction* home = add_action(*this, "home", "Home", "Reset to the full view (h, r, Home)",
                             {Qt::Key_H, Qt::Key_R, Qt::Key_Home});
  QAction* back =
      add_action(*this, "back", "Back", "Back to the previous view (Left, c, Backspace)",
                 {Qt::Key_Left, Qt::Key_C, Qt::Key_Backspace});
  QAction* forward = add_action(*this, "forward", "Forward", "Forward to the next view (Right, v)",
                                {Qt::Key_Right, Qt::Key_V});
  QAction* pan = add_action(
      *this, "pan", "Pan",
      "Pan with the left button, zoom with the right (p); hold x or y to keep to one axis",
      {Qt::Key_P});
  QAction* zoom = add_action(*this, "zoom", "Zoom",
                             "Zoom to a rectangle: drag with the left button to zoom in, with the "
                             "right to zoom out (o); hold x or y to keep to one axis",
                             {Qt::Key_O});
  QAction* fit = add_action(*this, "fit_values", "Fit values",
                            "Fit each panel's values to the time in view (a)", {Qt::Key_A});
  QAction* files = add_action(*this, "file_markers", "Files",
                              "Show or hide where each file begins (m)", {Qt::Key_M});
  QAction* save =
      add_action(*this, "save", "Save", "Save the figure as PNG, PDF or JPEG (s, Ctrl+S)",
                 {Qt::Key_S, QKeySequence::Save});
  QAction* copy = add_action(*this, "copy", "Copy", "Copy the figure to the clipboard (Ctrl+C)",
                             {QKeySequence::Copy});
  // The icons are drawn in the palette's text colour, so they stand out from the background in
  // light and dark themes alike. The colour is read once, here.
  const QColor ink = palette().color(QPalette::WindowText);
  const std::pair<QAction*, toolbar_icon> icons[] = {
      {home, toolbar_icon::home},          {back, toolbar_icon::back},
      {forward, toolbar_icon::forward},    {pan, toolbar_icon::pan},
      {zoom, toolbar_icon::zoom},          {fit, toolbar_icon::fit_values},
      {files, toolbar_icon::file_markers}, {save, toolbar_icon::save},
      {copy, toolbar_icon::copy}};
  for (const auto& [action, icon] : icons) action->setIcon(make_toolbar_icon(icon, ink));
  pan->setCheckable(true);
  zoom->setCheckable(true);
  files->setCheckable(true);
  // Set before `toggled` is connected below, so taking over the figure's present state causes no
  // replot.
  files->setChecked(file_markers_shown(figure_));
  files->setEnabled(!figure_.markers.empty());  // one file: nothing to mark

  bar->addActions({home, back, forward});
  bar->addSeparator();
  bar->addActions({pan, zoom});
  bar->addSeparator();
  bar->addActions({fit, files});
  bar->addSeparator();
  bar->addActions({save, copy});
  // An empty widget that takes up the spare width, which pushes the mode and the readout to the
  // right end of the bar.
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  mode_->setObjectName("mode");
  // Room for the longer of the two mode texts, so the readout beside it does not shift when the
  // mode changes or goes blank.
  mode_->setMinimumWidth(fontMetrics().horizontalAdvance("zoom mode") + 16);
  bar->addWidget(mode_);
  readout_text_->setObjectName("readout");
  // By default a label guesses whether its text is rich text; plain text shows characters such as
  // "<" in a file name as they are.
  readout_text_->setTextFormat(Qt::PlainText);
  // The sample text is there to be measured and is never shown: it reserves width so that the
  // layout stays still as the readout's text changes.
  readout_text_->setMinimumWidth(fontMetrics().horizontalAdvance(
      "sample 0000000 | 00:00.0 | motion_recording_0.dcm | value -0.30000000000000004"));
  bar->addWidget(readout_text_);

  connect(home, &QAction::triggered, navigation_, &trace_navigation::home);
  connect(back, &QAction::triggered, navigation_, &trace_navigation::back);
  connect(forward, &QAction::triggered, navigation_, &trace_navigation::forward);
  connect(pan, &QAction::triggered, navigation_,
          [this] { navigation_->toggle_mode(trace_navigation::mode::pan); });
  connect(zoom, &QAction::triggered, navigation_,
          [this] { navigation_->toggle_mode(trace_navigation::mode::zoom); });
  connect(fit, &QAction::triggered, navigation_, &trace_navigation::fit_values);
  // Uses `toggled`, which follows the checked state however it changes, where the other buttons
  // use `triggered`, which needs an activation. The queued replot waits for the event loop, so
  // several requests in a row are drawn once.
  connect(files, &QAction::toggled, this, [this](bool shown) {
    show_file_markers(figure_, shown);
    plot_->replot(QCustomPlot::rpQueuedReplot);
  });
  connect(save, &QAction::triggered, this, &trace_window::save);
  connect(copy, &QAction::triggered, this, &trace_window::copy);

  // Run once by hand below, so that the buttons match the history before its first change is
  // signalled. The action pointers are captured by value because the lambda outlives this method.
  auto update_history_actions = [this, back, forward] {
    back->setEnabled(navigation_->history().can_go_back());
    forward->setEnabled(navigation_->history().can_go_forward());
  };
  connect(navigation_, &trace_navigation::history_changed, this, update_history_actions);
  update_history_actions();
  // The navigation decides the mode and the buttons follow it. A click has already flipped its own
  // button by the time toggle_mode() runs; setting both here unchecks the other one too.
  // setChecked() does not emit `triggered`, so this does not call toggle_mode() again.
  connect(navigation_, &trace_navigation::mode_changed, this,
          [this, pan, zoom](trace_navigation::mode now) {
            pan->setChecked(now == trace_navigation::mode::pan);
            zoom->setChecked(now == trace_navigation::mode::zoom);
            mode_->setText(now == trace_navigation::mode::pan    ? "pan mode"
                           : now == trace_navigation::mode::zoom ? "zoom mode"
                                                                 : "");
          });
  connect(readout_, &sample_readout::text_changed, readout_text_, &QLabel::setText);
}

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

void trace_window::save() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(
      this, "Save the figure", suggested_figure_path(first_file_), figure_file_filters, &filter);
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return;
  // For a filter "JPEG (*.jpg *.jpeg)", the text after the first "*" is ".jpg *.jpeg)"; cutting at
  // the space leaves ".jpg". With a single pattern, as in "PNG (*.png)", the cut leaves ".png)"
  // and the bracket is removed. This must come before the file type is read from the path below.
  if (extension_of(path.toStdString()).empty()) {
    // No extension typed: take the chosen type's, "(*.png ...)" giving ".png".
    path += filter.mid(filter.indexOf("*.") + 1).section(' ', 0, 0).remove(')');
  }
  readout_->clear();  // the ring on the sample read is no part of the figure
  // A PDF is a page of the figure's size in inches; images have the window's pixels.
  const bool pdf = figure_image_type_of(path.toStdString()) == figure_image_type::pdf;
  if (!save_figure(*plot_, path, pdf ? pdf_page_width : 0, pdf ? pdf_page_height : 0)) {
    QMessageBox::warning(this, "Save the figure",
                         QStringLiteral("The figure could not be saved to %1.\nUse a folder you "
                                        "can write to and the extension .png, .pdf, .jpg or .jpeg.")
                             .arg(QDir::toNativeSeparators(path)));
  }
}

void trace_window::copy() {
  // Has to precede toPixmap(), which renders the plot as it stands at that moment.
  readout_->clear();
  QGuiApplication::clipboard()->setPixmap(plot_->toPixmap());
}

void trace_window::toggle_grid() {
  // The state is read back from the figure, so no flag here can fall out of step with it.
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

// The base class handles the event first, as it may be refused; `closed` is emitted only for a
// close that goes ahead.
void trace_window::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

}  // namespace motion
