// Reviewing several recordings in the trace window: the markers of where each file begins, the
// readout of the sample under the pointer, and fitting the value axes to the time in view.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <memory>

#include "plot/file_markers.h"
#include "trace_test_support.h"
#include "window/sample_readout.h"
#include "window/trace_window.h"

namespace motion::test {
namespace {

using writer::channel_spec;

// Sample values of the running sample number r: Head-Feet drifts upwards by 0.3 per sample under a
// sawtooth, Ant.-Post. and Left-Right stay level.
std::int64_t head_feet(std::int64_t r) { return 3 * r + r % 40; }
std::int64_t ant_post(std::int64_t r) { return r % 30 - 15; }
std::int64_t left_right(std::int64_t r) { return (7 * r) % 300 - 150; }

writer::group_spec recording(std::int64_t first, std::int64_t count, bool with_ant_post) {
  std::vector<channel_spec> channels = {
      {"Head-Feet", "0.1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "1"}};
  if (!with_ant_post) channels.erase(channels.begin() + 1);
  std::vector<std::int64_t> samples;
  for (std::int64_t r = first; r < first + count; ++r) {
    samples.push_back(head_feet(r));
    if (with_ant_post) samples.push_back(ant_post(r));
    samples.push_back(left_right(r));
  }
  return group_of(std::move(channels), std::move(samples));
}

// Three recordings: rows 0-999, 1000-1799 (without Ant.-Post.: a gap in the middle panel) and
// 1800-2499, the first at 12.5 samples per second, so that the last rows lie past three minutes.
class trace_review_test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto first = recording(0, 1000, true);
    first.sampling_frequency = "12.5";
    run_ = export_groups(folder_, {first, recording(1000, 800, false), recording(1800, 700, true)});
    window_ =
        std::make_unique<trace_window>(run_.df, run_.chs, run_.files, run_.sampling_frequency);
    ASSERT_TRUE(show_for_keys(*window_));
    plot().replot();
  }

  QCustomPlot& plot() { return window_->plot(); }
  const trace_figure& figure() { return window_->figure(); }
  trace_view view() { return current_view(figure()); }
  QString readout() { return window_->findChild<QLabel*>("readout")->text(); }

  void show(const trace_view& shown) {
    apply_view(figure(), shown);
    plot().replot();
  }
  // The pixel of sample number `x` in a panel, halfway down it.
  QPoint pixel(std::size_t panel, double x) {
    const QCPAxisRect& rect = *figure().panels[panel].rect;
    return {int(std::lround(rect.axis(QCPAxis::atBottom)->coordToPixel(x))), rect.center().y()};
  }
  void move_to(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, plot().mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&plot(), &move);
  }
  void send_to_plot(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, plot().mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&plot(), &event);
  }
  void send_key(Qt::Key key, bool press) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&plot(), &event);
  }
  // Zooms the time axis to about [from, to] as a user does: a zoom rectangle with x held.
  void zoom_time_to(double from, double to) {
    window_->navigation().toggle_mode(trace_navigation::mode::zoom);
    send_key(Qt::Key_X, true);
    send_to_plot(QEvent::MouseButtonPress, pixel(0, from), Qt::LeftButton, Qt::LeftButton);
    send_to_plot(QEvent::MouseMove, pixel(0, to), Qt::NoButton, Qt::LeftButton);
    send_to_plot(QEvent::MouseButtonRelease, pixel(0, to), Qt::LeftButton, Qt::NoButton);
    send_key(Qt::Key_X, false);
    window_->navigation().toggle_mode(trace_navigation::mode::zoom);
    plot().replot();
  }
  // The smallest and largest value of `channel` times `sensitivity` over the samples within
  // `time`, counted one by one.
  static std::pair<double, double> values_within(const axis_range& time,
                                                 std::int64_t (*channel)(std::int64_t),
                                                 double sensitivity) {
    double low = INFINITY;
    double high = -INFINITY;
    for (auto r = std::int64_t(std::ceil(time.lower)); r <= std::int64_t(std::floor(time.upper));
         ++r) {
      low = std::min(low, double(channel(r)) * sensitivity);
      high = std::max(high, double(channel(r)) * sensitivity);
    }
    return {low, high};
  }
  static std::pair<double, double> head_feet_within(const axis_range& time) {
    return values_within(time, head_feet, 0.1);
  }
  // The markers' pixels in the middle panel at the second file's first sample, where that panel's
  // trace has a gap.
  int marker_pixels_in_gap(const QImage& image) {
    const QRect frame = figure().panels[1].rect->rect();
    const int x = pixel(1, 1000).x();
    return marker_pixels(image, QRect(QPoint(x, frame.top()), QPoint(x, frame.bottom())));
  }

  temp_folder folder_;
  export_result run_;
  std::unique_ptr<trace_window> window_;
};

TEST_F(trace_review_test, the_title_names_the_first_file_and_how_many_more) {
  EXPECT_EQ(window_->windowTitle(), "recording_0.dcm (+2 more) - Motion traces");
  EXPECT_EQ(trace_window_title({{"/data/run_1.dcm", 0}}), "run_1.dcm - Motion traces");
}

TEST_F(trace_review_test, the_readout_reads_the_nearest_sample_its_time_file_and_value) {
  struct readout_case {
    std::size_t panel;
    std::size_t row;
    const char* text;
    double value;  // NaN: no value, no ring
  };
  const readout_case cases[] = {
      {1, 18, "sample 18 | 1.4 s | recording_0.dcm | value 0.30000000000000004", 3 * 0.1},
      {0, 999, "sample 999 | 01:19.9 | recording_0.dcm | value 303.6", 3036 * 0.1},
      {1, 1500, "sample 1500 | 02:00.0 | recording_1.dcm | no value", NAN},
      {2, 2101, "sample 2101 | 02:48.1 | recording_2.dcm | value -143.0", -143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Zoomed in, so that a pointer less than half a sample away can be placed.
    show(trace_view{{c.row - 40.0, c.row + 40.0}, figure().full_view.y});
    for (double off : {-0.4, 0.0, 0.4}) {
      move_to(pixel(c.panel, c.row + off));
      EXPECT_EQ(readout().toStdString(), c.text) << "pointer at " << c.row + off;
      const QCPItemTracer& ring = window_->readout().ring();
      EXPECT_EQ(ring.visible(), !std::isnan(c.value));
      if (ring.visible()) {
        EXPECT_EQ(ring.position->keyAxis(), figure().panels[c.panel].rect->axis(QCPAxis::atBottom));
        EXPECT_EQ(ring.position->key(), double(c.row));
        EXPECT_EQ(ring.position->value(), c.value);
      }
    }
  }

  // Outside the panels, and once the pointer has left the figure, nothing is read.
  move_to(pixel(0, 1000) + QPoint(0, -figure().panels[0].rect->height()));
  EXPECT_EQ(readout(), "");
  EXPECT_FALSE(window_->readout().ring().visible());
  move_to(pixel(2, 2101));
  ASSERT_NE(readout(), "");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&plot(), &leave);
  EXPECT_EQ(readout(), "");
}

TEST(elapsed_time_text, seconds_below_a_minute_then_minutes_and_seconds) {
  const struct {
    std::size_t row;
    double rate;
    const char* text;
  } cases[] = {
      {0, 25, "0.0 s"},        {37, 25, "1.5 s"},       {1498, 25, "59.9 s"}, {1499, 25, "01:00.0"},
      {1001, 12.5, "01:20.1"}, {112500, 25, "75:00.0"}, {100, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(elapsed_time_text(c.row, c.rate).toStdString(), c.text) << c.row << " at " << c.rate;
}

TEST_F(trace_review_test, a_fits_the_values_to_the_time_in_view_as_one_step) {
  // Within the first file, Ant.-Post. runs through all its values, -1.5 to 1.4, every 30 samples,
  // while Head-Feet drifts: the fit follows the samples in view, with 5 % room either side.
  zoom_time_to(200, 300);
  const trace_view zoomed = view();
  QTest::keyClick(window_.get(), Qt::Key_A);
  const trace_view fitted = view();
  EXPECT_EQ(fitted.x, zoomed.x);
  const auto [low, high] = head_feet_within(zoomed.x);
  EXPECT_NEAR(fitted.y[0].lower, low - 0.05 * (high - low), 1e-9);
  EXPECT_NEAR(fitted.y[0].upper, high + 0.05 * (high - low), 1e-9);
  EXPECT_NEAR(fitted.y[1].lower, -1.645, 1e-9);
  EXPECT_NEAR(fitted.y[1].upper, 1.545, 1e-9);
  const auto [lr_low, lr_high] = values_within(zoomed.x, left_right, 1.0);
  EXPECT_NEAR(fitted.y[2].lower, lr_low - 0.05 * (lr_high - lr_low), 1e-9);
  EXPECT_NEAR(fitted.y[2].upper, lr_high + 0.05 * (lr_high - lr_low), 1e-9);

  window_->navigation().back();
  EXPECT_EQ(view(), zoomed) << "one step back restores the view before the fit";
  window_->navigation().forward();
  EXPECT_EQ(view(), fitted);

  // The middle panel has no value within the second file: it keeps its range.
  window_->navigation().home();
  zoom_time_to(1200, 1300);
  const trace_view in_gap = view();
  QTest::keyClick(window_.get(), Qt::Key_A);
  EXPECT_EQ(view().y[1], in_gap.y[1]);
  EXPECT_NEAR(view().y[0].upper - view().y[0].lower,
              1.1 * (head_feet_within(in_gap.x).second - head_feet_within(in_gap.x).first), 1e-9);
}

TEST_F(trace_review_test, m_hides_and_shows_the_file_markers_in_the_window_and_in_copies) {
  QAction* toggle = window_->findChild<QAction*>("file_markers");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_GT(marker_pixels_in_gap(plot().toPixmap().toImage()), 100);

  QTest::keyClick(window_.get(), Qt::Key_M);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(file_markers_shown(figure()));
  EXPECT_EQ(marker_pixels(plot().toPixmap().toImage(), plot().rect()), 0);

  QTest::keyClick(window_.get(), Qt::Key_M);
  EXPECT_TRUE(toggle->isChecked());
  QApplication::clipboard()->clear();
  QTest::keySequence(window_.get(), QKeySequence::Copy);
  EXPECT_GT(marker_pixels_in_gap(QApplication::clipboard()->image()), 100) << "in the copy";
}

TEST_F(trace_review_test, a_saved_png_shows_the_file_markers_but_not_the_readout_ring) {
  move_to(pixel(0, 500));
  const QCPItemTracer& ring = window_->readout().ring();
  ASSERT_TRUE(ring.visible());
  const QPoint centre = ring.position->pixelPosition().toPoint();
  const QRect around(centre - QPoint(8, 8), centre + QPoint(8, 8));
  // The ring is black; nothing else is inside a panel but the blue trace.
  const auto dark_pixels = [&around](const QImage& image) {
    int count = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
      for (int x = around.left(); x <= around.right(); ++x)
        if (const QColor c = image.pixelColor(x, y); std::max({c.red(), c.green(), c.blue()}) < 90)
          ++count;
    return count;
  };
  ASSERT_GT(dark_pixels(plot().toPixmap().toImage()), 10) << "the ring, as the window shows it";

  const QString path = QString::fromStdString(folder_.path("figure.png"));
  ASSERT_TRUE(save_with_dialog(*window_, path));
  const QImage saved(path);
  ASSERT_EQ(saved.size(), plot().size())
      << "saved there: "
      << QDir(QFileInfo(path).path()).entryList(QDir::Files).join(", ").toStdString();
  EXPECT_GT(marker_pixels_in_gap(saved), 100);
  EXPECT_EQ(dark_pixels(saved), 0);
}

}  // namespace
}  // namespace motion::test
