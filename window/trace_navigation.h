#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <optional>

#include "plot/trace_figure.h"
#include "window/view_history.h"

class QCustomPlot;
class QRubberBand;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace motion {

// Mouse and keyboard navigation of the trace figure, in the manner of the plotting windows that
// scientists know: a pan mode (left-drag pans, right-drag zooms each axis around the point
// pressed), a zoom-to-rectangle mode (left-drag zooms in to the rectangle, right-drag zooms out
// so that the current view fits into it), the mouse wheel zooming around the cursor in any mode,
// and holding x or y to keep any of these to the time or the value axis. The two time cursors
// are set with Shift and a click (A with the left button, B with the right) in any mode, or at
// the pointer by the window's keys. Every finished gesture, every fit of the value axes to the
// time range in view, and every move of a cursor becomes a step in the view history that home,
// back and forward move through.
class trace_navigation : public QObject {
  Q_OBJECT

 public:
  enum class mode { none, pan, zoom };

  trace_navigation(QCustomPlot& plot, const trace_figure& figure);

  void home();
  void back();
  void forward();
  // Fits each panel's value axis to the samples in view (fitted_to_time_range).
  void fit_values();
  // Selecting the mode that is already on turns it off, like the toolbar's toggle buttons.
  void toggle_mode(mode selected);

  enum class cursor { a, b };
  // Puts a cursor at `row` (clamped to the rows there are), as one step of the history.
  void set_cursor(cursor which, std::size_t row);
  // Puts a cursor at the sample under the pointer, snapped as the readout reads it; nothing when
  // the pointer is not over a panel.
  void set_cursor_at_pointer(cursor which);
  // Removes both cursors, as one step of the history.
  void clear_cursors();

  mode current_mode() const { return mode_; }
  const view_history& history() const { return history_; }

 signals:
  void history_changed();
  void mode_changed(motion::trace_navigation::mode current);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A drag in progress: which panel, which button, where it started and the view at that moment,
  // and where the pointer is now.
  struct drag {
    std::size_t panel = 0;
    Qt::MouseButton button = Qt::NoButton;
    QPoint start;
    trace_view start_view;
    QPoint now;
  };

  bool mouse_press(QMouseEvent& event);
  bool mouse_move(QMouseEvent& event);
  bool mouse_release(QMouseEvent& event);
  bool wheel(QWheelEvent& event);
  bool key(QKeyEvent& event, bool pressed);

  trace_view panned_view(const drag& d, QPoint now) const;
  trace_view zoomed_view(const drag& d, QPoint now) const;
  std::optional<trace_view> rectangle_view(const drag& d, QPoint now) const;
  // The zoom rectangle as dragged, stretched across the panel along an axis that is held still.
  QRect zoom_rectangle(const drag& d, QPoint now) const;
  void show_zoom_rectangle();
  bool time_axis_free() const { return !only_value_axis_; }
  bool value_axis_free() const { return !only_time_axis_; }

  void show_view(const trace_view& view);
  void record_view();
  void finish_wheel_gesture();

  QCustomPlot& plot_;
  const trace_figure& figure_;
  view_history history_;
  mode mode_ = mode::none;
  std::optional<drag> drag_;
  std::optional<QPoint> pointer_;  // over the plot, where it last moved
  QRubberBand* rubber_band_;
  // Wheel steps in quick succession are one gesture and one step in the history.
  QTimer wheel_gesture_end_;
  bool only_time_axis_ = false;   // x held
  bool only_value_axis_ = false;  // y held
};

}  // namespace motion
