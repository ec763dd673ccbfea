/*
 * Turns mouse, wheel and key events on the plot into changes of the shown view and keeps a history
 * of views. The event filter passes each event to its handler, which derives a new trace_view and
 * gives it to show_view; record_view then pushes what the figure shows onto the history. A drag
 * keeps the view it began with and reckons from that at each move of a pan. Wheel notches are
 * recorded together once the wheel has rested, so other actions that change the view first settle
 * a pending one through finish_wheel_gesture. The cursors are part of the view and take the same
 * path.
 */
#include "window/trace_navigation.h"

#include <qcustomplot.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace motion {
namespace {

// A drag shorter than this, in pixels, along an axis leaves that axis alone in a rectangle zoom:
// a click or a nearly flat rectangle is not meant as a zoom along it.
constexpr int min_rectangle_side = 5;
// One wheel notch shrinks or widens the ranges by this factor.
constexpr double wheel_zoom_step = 0.85;
// Dragging across the whole panel with the right button zooms by this factor.
constexpr double drag_zoom_per_panel = 10.0;
// Each notch restarts this wait, so a run of notches with shorter pauses makes one history entry.
constexpr int wheel_gesture_ms = 400;

QCPAxis* time_axis(const trace_panel& panel) { return panel.rect->axis(QCPAxis::atBottom); }
QCPAxis* value_axis(const trace_panel& panel) { return panel.rect->axis(QCPAxis::atLeft); }

axis_range shifted(axis_range range, double by) { return {range.lower + by, range.upper + by}; }

// The range scaled by `factor` about `centre`: below 1 zooms in, above 1 zooms out.
axis_range scaled(axis_range range, double factor, double centre) {
  if (factor == 1) return range;  // exactly as it was, not shifted by rounding
  // The centre keeps its place in the range: 0 to 10 scaled by 0.5 about 2 becomes 1 to 6, with 2
  // still a fifth of the way along.
  return {centre + (range.lower - centre) * factor, centre + (range.upper - centre) * factor};
}

// Zooming out by a rectangle: the range becomes such that its current extent fits into [from, to].
axis_range widened(axis_range range, double from, double to) {
  const double span = range.upper - range.lower;
  // `from` and `to` must differ; rectangle_view sees to it by its minimum side. For a range of 0
  // to 10 and a rectangle from 4 to 6 the ratio is 5 and the result -20 to 30, in which the old
  // range fills the same middle fifth as the rectangle did.
  const double ratio = span / (to - from);
  return {range.lower - (from - range.lower) * ratio, range.upper + (range.upper - to) * ratio};
}

}  // namespace

trace_navigation::trace_navigation(QCustomPlot& plot, const trace_figure& figure)
    : QObject(&plot),
      plot_(plot),
      figure_(figure),
      history_(figure.full_view),
      rubber_band_(new QRubberBand(QRubberBand::Rectangle, &plot)) {
  // Moves must arrive with no button held too, as set_cursor_at_pointer uses the last position
  // seen.
  plot_.setMouseTracking(true);
  plot_.setFocusPolicy(Qt::StrongFocus);
  plot_.installEventFilter(this);
  wheel_gesture_end_.setSingleShot(true);
  wheel_gesture_end_.setInterval(wheel_gesture_ms);
  connect(&wheel_gesture_end_, &QTimer::timeout, this, [this] { record_view(); });
}

// The pending wheel zoom is recorded before the history moves, so it is not lost as an entry. The
// view reached is shown but not pushed, since it comes from the history itself; back and forward
// work the same way.
void trace_navigation::home() {
  finish_wheel_gesture();
  show_view(history_.home());
  emit history_changed();
}

void trace_navigation::back() {
  finish_wheel_gesture();
  show_view(history_.back());
  emit history_changed();
}

void trace_navigation::forward() {
  finish_wheel_gesture();
  show_view(history_.forward());
  emit history_changed();
}

void trace_navigation::fit_values() {
  finish_wheel_gesture();
  show_view(fitted_to_time_range(figure_, current_view(figure_)));
  record_view();
}

void trace_navigation::set_cursor(cursor which, std::size_t row) {
  finish_wheel_gesture();
  // The first panel's point count stands for the number of rows. With none there is no row to set
  // a cursor on, and rows - 1 would wrap round; a row past the end is set to the last one.
  const auto rows = std::size_t(figure_.panels.front().graph->data()->size());
  if (rows == 0) return;
  trace_view view = current_view(figure_);
  (which == cursor::a ? view.cursors.a : view.cursors.b) = std::min(row, rows - 1);
  show_view(view);
  record_view();
}

void trace_navigation::set_cursor_at_pointer(cursor which) {
  // The pointer is unknown until the mouse first moves over the plot and again after it leaves;
  // the call then does nothing.
  const auto panel = pointer_ ? panel_at(figure_, *pointer_) : std::nullopt;
  if (!panel) return;
  if (const auto row = row_at(figure_, *panel, pointer_->x())) set_cursor(which, *row);
}

void trace_navigation::clear_cursors() {
  finish_wheel_gesture();
  trace_view view = current_view(figure_);
  // With no cursor set there is nothing to clear, and no entry is added to the history.
  if (view.cursors == cursor_pair{}) return;
  view.cursors = {};
  show_view(view);
  record_view();
}

void trace_navigation::toggle_mode(mode selected) {
  // Choosing the active mode again switches it off.
  mode_ = mode_ == selected ? mode::none : selected;
  // A drag under way is dropped with the old mode; the release that follows finds no drag and does
  // nothing.
  drag_.reset();
  rubber_band_->hide();
  plot_.setCursor(mode_ == mode::pan    ? Qt::OpenHandCursor
                  : mode_ == mode::zoom ? Qt::CrossCursor
                                        : Qt::ArrowCursor);
  emit mode_changed(mode_);
}

// Returning true keeps the event from the plot's own handlers. The mouse and wheel handlers do so
// even when they change nothing, whereas leaving, losing the focus and unused keys go on to the
// plot.
bool trace_navigation::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &plot_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return mouse_press(static_cast<QMouseEvent&>(*event));
    case QEvent::MouseMove:
      return mouse_move(static_cast<QMouseEvent&>(*event));
    case QEvent::MouseButtonRelease:
      return mouse_release(static_cast<QMouseEvent&>(*event));
    case QEvent::Wheel:
      return wheel(static_cast<QWheelEvent&>(*event));
    case QEvent::KeyPress:
      return key(static_cast<QKeyEvent&>(*event), true);
    case QEvent::KeyRelease:
      return key(static_cast<QKeyEvent&>(*event), false);
    case QEvent::Leave:
      pointer_.reset();
      return false;
    case QEvent::FocusOut:  // a key released elsewhere must not stay held here
      only_time_axis_ = only_value_axis_ = false;
      return false;
    default:
      return false;
  }
}

bool trace_navigation::mouse_press(QMouseEvent& event) {
  // The X and Y keys reach the filter only while the plot has the focus.
  plot_.setFocus(Qt::MouseFocusReason);
  const QPoint at = event.position().toPoint();
  const auto panel = panel_at(figure_, at);
  const bool navigating_button =
      event.button() == Qt::LeftButton || event.button() == Qt::RightButton;
  // Shift with a click sets a cursor in whatever mode is on, so this comes before the mode is
  // looked at. During a drag it is ignored.
  if (panel && navigating_button && !drag_ && event.modifiers().testFlag(Qt::ShiftModifier)) {
    if (const auto row = row_at(figure_, *panel, at.x()))
      set_cursor(event.button() == Qt::LeftButton ? cursor::a : cursor::b, *row);
    return true;
  }
  if (!panel || mode_ == mode::none || !navigating_button || drag_) return true;
  finish_wheel_gesture();
  // The current view is stored as the base for the whole drag, with the pending wheel zoom already
  // recorded as an entry of its own.
  drag_ = drag{*panel, event.button(), at, current_view(figure_), at};
  if (mode_ == mode::pan) plot_.setCursor(Qt::ClosedHandCursor);
  return true;
}

bool trace_navigation::mouse_move(QMouseEvent& event) {
  const QPoint now = event.position().toPoint();
  pointer_ = now;
  if (!drag_) return true;
  drag_->now = now;
  if (mode_ == mode::pan) {
    // Reckoned from the drag's start and not from the last move, so rounding does not add up and
    // returning to the start restores the view.
    show_view(drag_->button == Qt::LeftButton ? panned_view(*drag_, now)
                                              : zoomed_view(*drag_, now));
  } else {
    show_zoom_rectangle();
  }
  return true;
}

bool trace_navigation::mouse_release(QMouseEvent& event) {
  // Releasing another button leaves the drag going.
  if (!drag_ || event.button() != drag_->button) return true;
  const drag finished = *drag_;
  drag_.reset();
  if (mode_ == mode::zoom) {
    rubber_band_->hide();
    if (auto view = rectangle_view(finished, event.position().toPoint())) show_view(*view);
  } else {
    plot_.setCursor(Qt::OpenHandCursor);
  }
  record_view();
  return true;
}

bool trace_navigation::wheel(QWheelEvent& event) {
  const QPoint at = event.position().toPoint();
  const auto panel = panel_at(figure_, at);
  // Qt reports 120 units for one notch of a common wheel; finer devices give fractions, which the
  // power below turns into smaller steps. Two notches up give 0.85 squared, about 0.72 of the
  // range.
  const double notches = event.angleDelta().y() / 120.0;
  if (!panel || notches == 0 || drag_) return true;
  const double factor = std::pow(wheel_zoom_step, notches);
  const trace_panel& p = figure_.panels[*panel];
  trace_view view = current_view(figure_);
  // The value under the pointer is the centre, so it stays under the pointer as the ranges change.
  if (time_axis_free()) view.x = scaled(view.x, factor, time_axis(p)->pixelToCoord(at.x()));
  if (value_axis_free()) {
    view.y[*panel] = scaled(view.y[*panel], factor, value_axis(p)->pixelToCoord(at.y()));
  }
  show_view(view);
  wheel_gesture_end_.start();
  return true;
}

bool trace_navigation::key(QKeyEvent& event, bool pressed) {
  // A held key sends repeats, which say nothing new about whether it is down.
  if (event.isAutoRepeat()) return false;
  if (event.key() == Qt::Key_X)
    only_time_axis_ = pressed;
  else if (event.key() == Qt::Key_Y)
    only_value_axis_ = pressed;
  else
    return false;
  // The rectangle being dragged shows at once what the held key does to it.
  if (drag_ && mode_ == mode::zoom && drag_->now != drag_->start) show_zoom_rectangle();
  return true;
}

trace_view trace_navigation::panned_view(const drag& d, QPoint now) const {
  const QRect area = figure_.panels[d.panel].rect->rect();
  trace_view view = d.start_view;
  const axis_range& x = d.start_view.x;
  const axis_range& y = d.start_view.y[d.panel];
  // Pixels grow rightwards like time, but downwards against the value axis.
  if (time_axis_free()) {
    // The range moves against the pointer so that the trace moves with it: 50 pixels to the right
    // on a panel 500 wide turns 0 to 10 into -1 to 9.
    view.x = shifted(x, -(now.x() - d.start.x()) * (x.upper - x.lower) / area.width());
  }
  if (value_axis_free()) {
    view.y[d.panel] = shifted(y, (now.y() - d.start.y()) * (y.upper - y.lower) / area.height());
  }
  return view;
}

trace_view trace_navigation::zoomed_view(const drag& d, QPoint now) const {
  const trace_panel& p = figure_.panels[d.panel];
  const QRect area = p.rect->rect();
  trace_view view = d.start_view;
  // Right and up zoom in, left and down zoom out, about the point where the drag began; the
  // axes still show the start view here, so pixelToCoord gives that point in its data units.
  if (time_axis_free()) {
    // Dragging right by the full width gives a factor of 0.1, left by half the width about 3.16.
    // Scaling about the start point leaves that point at its pixel, so later moves find the same
    // centre there.
    const double factor =
        std::pow(drag_zoom_per_panel, -double(now.x() - d.start.x()) / area.width());
    view.x = scaled(view.x, factor, time_axis(p)->pixelToCoord(d.start.x()));
  }
  if (value_axis_free()) {
    const double factor =
        std::pow(drag_zoom_per_panel, double(now.y() - d.start.y()) / area.height());
    view.y[d.panel] = scaled(view.y[d.panel], factor, value_axis(p)->pixelToCoord(d.start.y()));
  }
  return view;
}

QRect trace_navigation::zoom_rectangle(const drag& d, QPoint now) const {
  const QRect area = figure_.panels[d.panel].rect->rect();
  QRect box = QRect(d.start, now).normalized();
  // An axis that is held fixed spans the whole panel, which shows that the zoom will not touch it.
  if (!value_axis_free()) {
    box.setTop(area.top());
    box.setBottom(area.bottom());
  }
  if (!time_axis_free()) {
    box.setLeft(area.left());
    box.setRight(area.right());
  }
  return box.intersected(area);
}

void trace_navigation::show_zoom_rectangle() {
  rubber_band_->setGeometry(zoom_rectangle(*drag_, drag_->now));
  rubber_band_->show();
}

std::optional<trace_view> trace_navigation::rectangle_view(const drag& d, QPoint now) const {
  const trace_panel& p = figure_.panels[d.panel];
  // Clipped to the panel, so a drag that ends outside it zooms no further than its edge.
  const QRect box = QRect(d.start, now).normalized().intersected(p.rect->rect());
  // QRect counts both end pixels: a drag from 100 to 104 is 5 wide and counts, one to 103 does
  // not.
  const bool use_time = time_axis_free() && box.width() >= min_rectangle_side;
  const bool use_value = value_axis_free() && box.height() >= min_rectangle_side;
  if (!use_time && !use_value) return std::nullopt;

  trace_view view = current_view(figure_);
  const bool zoom_in = d.button == Qt::LeftButton;
  if (use_time) {
    const double from = time_axis(p)->pixelToCoord(box.left());
    const double to = time_axis(p)->pixelToCoord(box.right());
    view.x = zoom_in ? axis_range{from, to} : widened(view.x, from, to);
  }
  if (use_value) {
    // Pixels grow downwards, so the bottom edge gives the lower value.
    const double from = value_axis(p)->pixelToCoord(box.bottom());
    const double to = value_axis(p)->pixelToCoord(box.top());
    view.y[d.panel] = zoom_in ? axis_range{from, to} : widened(view.y[d.panel], from, to);
  }
  return view;
}

void trace_navigation::show_view(const trace_view& view) {
  apply_view(figure_, view);
  // Queued, so that several changes within one pass of the event loop are drawn once.
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

void trace_navigation::record_view() {
  // Stopped first, so that the timer does not push the same view again later.
  wheel_gesture_end_.stop();
  history_.push(current_view(figure_));
  emit history_changed();
}

void trace_navigation::finish_wheel_gesture() {
  if (wheel_gesture_end_.isActive()) record_view();
}

}  // namespace motion
