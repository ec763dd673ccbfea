// Navigating the trace window with mouse and keys: modes, axis keys, the wheel and the history.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "trace_test_support.h"
#include "window/trace_window.h"

namespace motion::test {
namespace {

using mode = trace_navigation::mode;

// Compared instead of the bounds where a gesture should change the scale, whatever the position.
double span(const axis_range& range) { return range.upper - range.lower; }

// Each test gets its own window on one recording of 1000 samples and starts from the full view.
// Gestures are events sent straight to the plot, and their effect is read back through view().
class trace_navigation_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::int64_t> samples;
    for (int s = 0; s < 1000; ++s) {
      // The remainder takes the sign of the dividend, so the panels run over 0 to 99, 0 to -49 and
      // 0 to 299. The points the tests drag between are chosen to lie within these ranges.
      samples.insert(samples.end(), {s % 100, -s % 50, (s * 7) % 300});
    }
    run_ = export_groups(folder_, {motion_group(samples)});
    window_ =
        std::make_unique<trace_window>(run_.df, run_.chs, run_.files, run_.sampling_frequency);
    window_->show();
    // The plot has its final size only once the window is on screen; the replot after it lays the
    // panels out at that size, which all pixel positions depend on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
    plot().replot();
  }

  QCustomPlot& plot() { return window_->plot(); }
  trace_navigation& navigation() { return window_->navigation(); }
  const trace_figure& figure() { return window_->figure(); }
  trace_view view() { return current_view(figure()); }

  // The pixel of data point (x, y) in a panel, as the figure shows it now.
  QPoint pixel(std::size_t panel, double x, double y) {
    // Valid only for the current view: after a zoom or pan the same data point is at another
    // pixel, so tests call this anew for each gesture. Rounding puts the result up to half a pixel
    // off the point asked for.
    const QCPAxisRect& rect = *figure().panels[panel].rect;
    return QPoint(int(std::lround(rect.axis(QCPAxis::atBottom)->coordToPixel(x))),
                  int(std::lround(rect.axis(QCPAxis::atLeft)->coordToPixel(y))));
  }
  // One pixel's width and height in data units, for comparing views made by mouse gestures.
  double x_pixel() { return span(view().x) / figure().panels[0].rect->width(); }
  double y_pixel(std::size_t panel) {
    return span(view().y[panel]) / figure().panels[panel].rect->height();
  }

  // sendEvent delivers at once, so the view can be checked on return. `button` is the one that
  // changed, `held` those down afterwards: a move has no button of its own, and a release holds
  // none.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, plot().mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&plot(), &event);
  }
  void drag(Qt::MouseButton button, QPoint from, QPoint to) {
    mouse(QEvent::MouseButtonPress, from, button, button);
    for (int step = 1; step <= 4; ++step) {
      // The multiplication comes before the division, so the fourth step lands exactly on `to`. A
      // drag of (100, 40) moves through (25, 10), (50, 20) and (75, 30).
      mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, button);
    }
    mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
  }
  void wheel(QPoint at, int notches) {
    // Qt counts wheel rotation in eighths of a degree, and 120 is one notch of a common wheel.
    // Positive notches turn away from the user.
    QWheelEvent event(at, plot().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot(), &event);
  }
  // Press and release are separate so that a key can be held during a gesture; a test that presses
  // one must release it, or later gestures stay bound to one axis.
  void key(Qt::Key which, bool press) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, which, Qt::NoModifier);
    QApplication::sendEvent(&plot(), &event);
  }

  // Members are destroyed in reverse order, so the window goes first, then the export result it
  // was built from, and the folder last.
  temp_folder folder_;
  export_result run_;
  std::unique_ptr<trace_window> window_;
};

TEST_F(trace_navigation_test, a_rectangle_zooms_in_its_panel_and_the_time_of_all_panels) {
  const trace_view before = view();
  navigation().toggle_mode(mode::zoom);
  // The drag runs right and down, so its starting value -20 becomes the upper end of the value
  // axis and -40 the lower.
  drag(Qt::LeftButton, pixel(1, 100, -20), pixel(1, 300, -40));

  const trace_view after = view();
  EXPECT_NEAR(after.x.lower, 100, 2 * x_pixel());
  EXPECT_NEAR(after.x.upper, 300, 2 * x_pixel());
  EXPECT_NEAR(after.y[1].lower, -40, 2 * y_pixel(1));
  EXPECT_NEAR(after.y[1].upper, -20, 2 * y_pixel(1));
  EXPECT_EQ(after.y[0], before.y[0]);
  EXPECT_EQ(after.y[2], before.y[2]);
}

TEST_F(trace_navigation_test, a_right_button_rectangle_zooms_out_so_the_view_fits_into_it) {
  const trace_view before = view();
  navigation().toggle_mode(mode::zoom);
  // The middle half of the time axis, with x held so that only time changes.
  key(Qt::Key_X, true);
  drag(Qt::RightButton, pixel(0, 250, 10), pixel(0, 750, 80));
  key(Qt::Key_X, false);

  const trace_view after = view();
  // The old view is squeezed into the rectangle: about 999 rows now fill a span of 500, so the
  // axis doubles to roughly -500 to 1497. The sum of its ends, twice the centre, stays the same.
  EXPECT_NEAR(span(after.x), 2 * span(before.x), 4 * x_pixel());
  EXPECT_NEAR(after.x.lower + after.x.upper, before.x.lower + before.x.upper, 4 * x_pixel());
  EXPECT_EQ(after.y, before.y) << "x held: the value axes stay";
}

TEST_F(trace_navigation_test, a_click_or_a_flat_rectangle_does_not_zoom_along_its_short_side) {
  const trace_view before = view();
  navigation().toggle_mode(mode::zoom);
  // Two pixels by one is a click with an unsteady hand: too small on both sides, so neither the
  // view nor the history may change.
  drag(Qt::LeftButton, pixel(2, 400, 100), pixel(2, 400, 100) + QPoint(2, 1));
  EXPECT_EQ(view(), before);
  EXPECT_FALSE(navigation().history().can_go_back()) << "nothing to go back to";

  // Wide but only two pixels high: time zooms to 400 to 600, while the value axis stays instead of
  // collapsing to a sliver.
  drag(Qt::LeftButton, pixel(2, 400, 100), pixel(2, 600, 100) + QPoint(0, 2));
  EXPECT_NEAR(view().x.lower, 400, 2 * x_pixel());
  EXPECT_EQ(view().y[2], before.y[2]);
}

TEST_F(trace_navigation_test, pan_drags_the_view_and_x_or_y_keeps_it_to_one_axis) {
  navigation().toggle_mode(mode::pan);
  const trace_view start = view();
  const double px = x_pixel();
  const double py = y_pixel(0);

  drag(Qt::LeftButton, pixel(0, 500, 50), pixel(0, 500, 50) + QPoint(100, 40));
  trace_view now = view();
  // The data follow the mouse: 100 pixels to the right show earlier time, so the lower end falls.
  // Pixel rows count downwards, so 40 pixels down raise the value range.
  EXPECT_NEAR(now.x.lower, start.x.lower - 100 * px, 1e-6 * span(start.x));
  EXPECT_NEAR(now.y[0].lower, start.y[0].lower + 40 * py, 1e-6 * span(start.y[0]));
  EXPECT_EQ(now.y[1], start.y[1]);

  key(Qt::Key_X, true);
  // Pure pixel positions, 100 to the left, undo the time shift of the first drag; the 30 pixels
  // down must be ignored while x is held.
  drag(Qt::LeftButton, QPoint(600, pixel(0, 0, 50).y()), QPoint(500, pixel(0, 0, 50).y() + 30));
  key(Qt::Key_X, false);
  EXPECT_NEAR(view().x.lower, start.x.lower, 1e-6 * span(start.x)) << "back by 100 pixels";
  EXPECT_EQ(view().y[0], now.y[0]) << "x held";

  now = view();
  key(Qt::Key_Y, true);
  drag(Qt::LeftButton, pixel(0, 500, 50), pixel(0, 500, 50) + QPoint(80, -40));
  key(Qt::Key_Y, false);
  EXPECT_EQ(view().x, now.x) << "y held";
  EXPECT_NEAR(view().y[0].lower, now.y[0].lower - 40 * py, 1e-6 * span(start.y[0]));
}

TEST_F(trace_navigation_test, pan_with_the_right_button_zooms_about_the_point_pressed) {
  navigation().toggle_mode(mode::pan);
  const trace_view start = view();
  const QPoint from = pixel(2, 300, 150);
  // Read back from the rounded pixel instead of using 300, since the zoom is centred on the pixel
  // pressed.
  const double at_x = figure().panels[2].rect->axis(QCPAxis::atBottom)->pixelToCoord(from.x());
  const int half_width = figure().panels[2].rect->width() / 2;

  drag(Qt::RightButton, from, from + QPoint(half_width, 0));  // rightwards: zoom in on time
  const trace_view after = view();
  // Half a panel's width divides the span by the root of 10, about 3.16, so 999 rows become about
  // 316. The tolerance covers the half pixel lost when an odd width is halved.
  EXPECT_NEAR(span(after.x), span(start.x) / std::sqrt(10.0), 1e-3 * span(start.x));
  // The point pressed keeps its place on the time axis.
  EXPECT_NEAR((at_x - after.x.lower) / span(after.x), (at_x - start.x.lower) / span(start.x), 1e-6);
  EXPECT_EQ(after.y[2], start.y[2]) << "no vertical movement, no vertical zoom";
}

TEST_F(trace_navigation_test, the_wheel_zooms_around_the_cursor_and_a_burst_is_one_step) {
  const trace_view start = view();
  const QPoint at = pixel(0, 250, 30);
  const double at_x = figure().panels[0].rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
  const double at_y = figure().panels[0].rect->axis(QCPAxis::atLeft)->pixelToCoord(at.y());

  for (int notch = 0; notch < 3; ++notch) wheel(at, 1);
  const trace_view zoomed = view();
  // Each notch towards zooming in multiplies the span by 0.85, so three leave about 61 percent on
  // both axes of the panel under the cursor.
  EXPECT_NEAR(span(zoomed.x), span(start.x) * std::pow(0.85, 3), 1e-9 * span(start.x));
  EXPECT_NEAR(span(zoomed.y[0]), span(start.y[0]) * std::pow(0.85, 3), 1e-9 * span(start.y[0]));
  EXPECT_NEAR(figure().panels[0].rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x()), at_x,
              x_pixel());
  EXPECT_NEAR(figure().panels[0].rect->axis(QCPAxis::atLeft)->pixelToCoord(at.y()), at_y,
              y_pixel(0));
  EXPECT_EQ(zoomed.y[1], start.y[1]);

  // The burst becomes one step of the history once the wheel rests.
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigation().history().can_go_back(); }, 5000));
  navigation().back();
  EXPECT_EQ(view(), start);
  navigation().forward();
  EXPECT_EQ(view(), zoomed);

  // Held y: only the value axis zooms.
  key(Qt::Key_Y, true);
  // Two notches in one event count like two events: the span is divided by 0.85 twice, about 1.38
  // times as wide.
  wheel(at, -2);
  key(Qt::Key_Y, false);
  EXPECT_EQ(view().x, zoomed.x);
  EXPECT_NEAR(span(view().y[0]), span(zoomed.y[0]) / std::pow(0.85, 2), 1e-9 * span(start.y[0]));
}

TEST_F(trace_navigation_test, back_forward_and_home_move_through_the_views_like_a_browser) {
  const trace_view full = view();
  navigation().toggle_mode(mode::zoom);
  drag(Qt::LeftButton, pixel(0, 100, 80), pixel(0, 800, 10));
  const trace_view first = view();
  // Placed by pixel() in the view the first zoom left, so this rectangle is nested in the first
  // and the history holds full, first, second.
  drag(Qt::LeftButton, pixel(0, 200, 60), pixel(0, 400, 20));
  const trace_view second = view();
  ASSERT_NE(first, full);
  ASSERT_NE(second, first);

  navigation().back();
  EXPECT_EQ(view(), first);
  navigation().back();
  EXPECT_EQ(view(), full);
  navigation().back();
  EXPECT_EQ(view(), full) << "nothing before the first view";
  navigation().forward();
  navigation().forward();
  EXPECT_EQ(view(), second);
  navigation().forward();
  EXPECT_EQ(view(), second) << "nothing after the last view";

  navigation().home();
  EXPECT_EQ(view(), full);
  // home returns to the first view but keeps the later ones, so forward still works from there.
  EXPECT_TRUE(navigation().history().can_go_forward());
  // A new view from home drops the views ahead of it.
  drag(Qt::LeftButton, pixel(1, 500, -10), pixel(1, 900, -30));
  const trace_view third = view();
  EXPECT_FALSE(navigation().history().can_go_forward());
  navigation().back();
  EXPECT_EQ(view(), full);
  navigation().forward();
  EXPECT_EQ(view(), third);
}

TEST_F(trace_navigation_test, modes_toggle_and_without_a_mode_a_drag_changes_nothing) {
  const trace_view start = view();
  drag(Qt::LeftButton, pixel(0, 100, 80), pixel(0, 800, 10));
  EXPECT_EQ(view(), start);

  // Choosing another mode switches straight to it; choosing the active one again turns it off.
  // Both drags here must leave the view alone, as there is no mode at the start nor at the end.
  navigation().toggle_mode(mode::pan);
  EXPECT_EQ(navigation().current_mode(), mode::pan);
  navigation().toggle_mode(mode::zoom);
  EXPECT_EQ(navigation().current_mode(), mode::zoom);
  navigation().toggle_mode(mode::zoom);
  EXPECT_EQ(navigation().current_mode(), mode::none);
  drag(Qt::LeftButton, pixel(0, 100, 80), pixel(0, 800, 10));
  EXPECT_EQ(view(), start);
}

TEST_F(trace_navigation_test, the_zoom_rectangle_shows_what_a_held_x_or_y_keeps) {
  navigation().toggle_mode(mode::zoom);
  const QRect frame = figure().panels[1].rect->rect();
  // Taken before the zoom, because the rectangle is placed to the pixel in the view as it was
  // then.
  const double py = y_pixel(1);
  const QPoint from = pixel(1, 200, -10);
  QPoint to = pixel(1, 400, -30);
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  const auto* band = plot().findChild<QRubberBand*>();
  ASSERT_NE(band, nullptr);
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(band->geometry(), QRect(from, to));

  // x held: the time span dragged, across the whole height; the outline changes with the key.
  key(Qt::Key_X, true);
  // No mouse event comes between the key and this check, so the key press alone has to redraw the
  // outline.
  EXPECT_EQ(band->geometry(), QRect(QPoint(from.x(), frame.top()), QPoint(to.x(), frame.bottom())));
  to += QPoint(30, 20);
  mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(band->geometry(), QRect(QPoint(from.x(), frame.top()), QPoint(to.x(), frame.bottom())));
  key(Qt::Key_X, false);

  // y held: the values dragged, across the whole width.
  key(Qt::Key_Y, true);
  // The 20 pixels moved down while x was held were not shown then, but they count now: the outline
  // ends at the latest mouse position.
  EXPECT_EQ(band->geometry(), QRect(QPoint(frame.left(), from.y()), QPoint(frame.right(), to.y())));
  // The button is released while y is still down, since the key held at that moment decides which
  // axes zoom.
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  key(Qt::Key_Y, false);
  EXPECT_FALSE(band->isVisible());
  EXPECT_NEAR(view().y[1].upper, -10, 2 * py);
  EXPECT_EQ(view().x, figure().full_view.x) << "y held: the time axis stays";
}

}  // namespace
}  // namespace motion::test
