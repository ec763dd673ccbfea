// Review in numbers in the trace window: the summary pane with its tolerance, the tolerance band,
// the time cursors A and B, and the export of the rows between them.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

#include "figures/figures_for_people.h"
#include "figures/summary_file.h"
#include "plot/tolerance_band.h"
#include "trace_test_support.h"
#include "window/summary_pane.h"
#include "window/time_cursors.h"
#include "window/trace_window.h"

namespace motion::test {
namespace {

using writer::channel_spec;

// Three recordings, sensitivity 0.1 for Head-Feet and Ant.-Post., 1 for Left-Right:
// - rows 0-499, 25 per second: Head-Feet swings 3 mm about 10 mm (beyond a 2 mm band at its
//   peaks), Ant.-Post. within 0.5 mm, Left-Right steps through -3 to 3;
// - rows 500-899, 50 per second, without Ant.-Post.: Head-Feet within 1 mm of 20 mm;
// - rows 900-1199, 25 per second: Head-Feet drifts from 5 mm by 0.02 mm a sample.
constexpr std::size_t first_rows = 500;
// Together with first_rows these fix the table's row numbers: the second recording starts at row
// 500, the third at row 900, and the table ends after row 1199. The row numbers written out in the
// tests rest on these sizes.
constexpr std::size_t second_rows = 400;
constexpr std::size_t third_rows = 300;

// Returns the stored integer, not millimetres: the sensitivity of 0.1 scales it. `i` counts from
// the start of the recording, so table row 620 is i = 120 of recording 1, stored as 200 + 0 - 10 =
// 190, or 19.0 mm.
std::int64_t head_feet(std::size_t recording, std::size_t i) {
  if (recording == 0)
    return 100 + std::llround(30 * std::sin(2 * std::numbers::pi * double(i) / 50));
  if (recording == 1) return 200 + std::int64_t(i % 20) - 10;
  // Integer division makes a staircase: the stored value rises by 1 every fifth sample, from 50 at
  // i = 0 to 109 at i = 299, which is 5.0 to 10.9 mm.
  return 50 + std::int64_t(i) / 5;
}

// Samples are interleaved row by row in the order of `channels`, so the channel erased and the
// value skipped in the loop must go together. If only one of them were left out, the later values
// would land in the wrong channels.
writer::group_spec recording(std::size_t which, std::size_t rows, const char* rate) {
  const bool with_ant_post = which != 1;
  std::vector<channel_spec> channels = {
      {"Head-Feet", "0.1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "1"}};
  if (!with_ant_post) channels.erase(channels.begin() + 1);
  std::vector<std::int64_t> samples;
  for (std::size_t i = 0; i < rows; ++i) {
    samples.push_back(head_feet(which, i));
    if (with_ant_post) samples.push_back(std::int64_t(i % 10) - 5);
    samples.push_back(std::int64_t(i % 7) - 3);
  }
  auto group = group_of(std::move(channels), std::move(samples));
  group.sampling_frequency = rate;
  return group;
}

// Takes a light colour with a green cast. White fails because its green does not exceed its red,
// and the limit on red keeps dark greens out.
bool is_band_shade(const QColor& c) {
  return c.green() > c.red() + 10 && c.green() > c.blue() + 5 && c.red() > 180;
}
bool is_white(const QColor& c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; }

// Counts exact matches only, so a pixel blended by antialiasing does not count. QRect's bottom()
// and right() are the last row and column inside the rectangle, hence the <= in both loops.
int pixels_of(const QImage& image, const QRect& region, const QColor& colour) {
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++count;
  return count;
}

// A final newline ends the last line and does not start an empty one: "a\n\nb\n" gives "a", "" and
// "b". Carriage returns stay on their lines, so callers that compare across line endings must deal
// with them.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    // Without a further newline `end` is npos, and the huge count that results is cut by substr to
    // what is left of the text.
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

class trace_summary_test : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = export_groups(folder_, {recording(0, first_rows, "25"), recording(1, second_rows, "50"),
                                   recording(2, third_rows, "25")});
    // The row range of each recording within the joined table; the tests use it to work out the
    // figures they expect.
    recordings_ = recording_rows_of(run_.files, run_.df.row_count());
    window_ =
        std::make_unique<trace_window>(run_.df, run_.chs, run_.files, run_.sampling_frequency);
    // A fatal failure here keeps the test body from running, so no test sends keys to a window
    // that did not get ready for them.
    ASSERT_TRUE(show_for_keys(*window_));
    plot().replot();
  }

  QCustomPlot& plot() { return window_->plot(); }
  const trace_figure& figure() { return window_->figure(); }
  trace_navigation& navigation() { return window_->navigation(); }
  summary_pane& pane() { return window_->summary(); }
  // Gives a reference to the figure's own pair, so each call reads the cursors as they are now. A
  // test that needs an earlier state has to copy it.
  const cursor_pair& cursors() { return *figure().cursors; }

  // N toggles the pane, so this expects it to be hidden at the call. The ASSERT returns from this
  // helper only: after a timeout the failure is recorded, but the calling test goes on.
  void show_pane() {
    QTest::keyClick(window_.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->summary_dock().isVisible(); }, 5000));
    // Handles events still pending after the dock appeared before the replot, so that pixel
    // positions worked out afterwards belong to the new layout.
    QApplication::processEvents();
    plot().replot();
  }
  // Shows the time range [from, to], keeping the value ranges and the cursors.
  void show_time(double from, double to) {
    // Starts from the current view and replaces x alone, because apply_view takes a whole view.
    trace_view view = current_view(figure());
    view.x = {from, to};
    apply_view(figure(), view);
    plot().replot();
  }
  // Without `value` the point lies halfway down the panel. The result follows the axes as they are
  // now, so work it out again after a zoom or a change of layout. The same coordinates index an
  // image of the plot taken at the plot's own size.
  QPoint pixel(std::size_t panel, double row, std::optional<double> value = std::nullopt) {
    const QCPAxisRect& rect = *figure().panels[panel].rect;
    return {int(std::lround(rect.axis(QCPAxis::atBottom)->coordToPixel(row))),
            value ? int(std::lround(rect.axis(QCPAxis::atLeft)->coordToPixel(*value)))
                  : rect.center().y()};
  }
  // sendEvent delivers at once, so the effect can be checked on the next line. `button` is the one
  // that changed and `held` those down after the event: a press passes the button in both, a
  // release passes NoButton as `held`, a plain move passes it for both.
  void send_to_plot(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, plot().mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&plot(), &event);
  }
  void shift_click(QPoint at, Qt::MouseButton button) {
    send_to_plot(QEvent::MouseButtonPress, at, button, button, Qt::ShiftModifier);
    send_to_plot(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::ShiftModifier);
  }
  // Goes through the navigation, as the user's moves do, not through the figure. `a` may be larger
  // than `b`; several tests rely on that.
  void set_cursors(std::size_t a, std::size_t b) {
    navigation().set_cursor(trace_navigation::cursor::a, a);
    navigation().set_cursor(trace_navigation::cursor::b, b);
    plot().replot();
  }
  // The cursor's pixels down the column of `row` in every panel, as a share of the panel's height.
  std::vector<double> cursor_share(const QImage& image, std::size_t row) {
    // One share per panel, so that a cursor missing from a single panel shows up instead of
    // vanishing in a sum.
    std::vector<double> shares;
    for (std::size_t k = 0; k < figure().panels.size(); ++k) {
      const QRect frame = figure().panels[k].rect->rect();
      const int x = pixel(k, double(row)).x();
      shares.push_back(
          double(pixels_of(image, QRect(x, frame.top(), 1, frame.height()), time_cursor_colour())) /
          frame.height());
    }
    return shares;
  }
  // What the library computes straight from the table. Tests that compare the pane with it check
  // that the pane passes the figures on; the values worked out by hand elsewhere check the numbers
  // themselves.
  std::vector<axis_figures> expected_figures(double tolerance) {
    return recording_figures(run_.df, recordings_, tolerance).rows();
  }
  // Empty in two cases: no row for that recording and axis, or a row without a reference, such as
  // Ant.-Post. in the second recording. Callers that dereference the result must ask for a channel
  // that has values there.
  std::optional<double> reference_of(std::size_t recording, const std::string& axis) {
    for (const auto& f : expected_figures(default_tolerance))
      if (f.recording == recordings_[recording].name && f.axis == axis) return f.reference;
    return std::nullopt;
  }
  temp_folder folder_;
  export_result run_;
  std::vector<recording_rows> recordings_;
  std::unique_ptr<trace_window> window_;
};

TEST_F(trace_summary_test, the_window_opens_as_before_without_pane_band_or_cursors) {
  const QScreen& screen = *window_->screen();
  // The opening size is 20 by 8 inches at the screen's logical resolution, for example 1920 by 768
  // pixels at 96 dots per inch.
  EXPECT_EQ(plot().size(), QSize(qRound(20 * screen.logicalDotsPerInchX()),
                                 qRound(8 * screen.logicalDotsPerInchY())));
  EXPECT_FALSE(window_->summary_dock().isVisible());
  EXPECT_FALSE(window_->findChild<QAction*>("summary")->isChecked());
  EXPECT_FALSE(window_->findChild<QAction*>("export_selection")->isEnabled());
  EXPECT_EQ(cursors(), cursor_pair{});
  for (const tolerance_band* band : window_->bands()) EXPECT_FALSE(band->visible());
  const QImage image = plot().toPixmap().toImage();
  EXPECT_EQ(pixels_of(image, image.rect(), beyond_band_colour()), 0);
  EXPECT_EQ(pixels_of(image, image.rect(), time_cursor_colour()), 0);
  // Row 700 lies in the second recording, and 1.5 mm under its reference is inside a band of 2 mm.
  // White there shows that no band is painted; the band test finds the same spot shaded once the
  // pane is open.
  const QPoint in_band = pixel(0, 700, *reference_of(1, "Head-Feet") - 1.5);
  EXPECT_TRUE(is_white(image.pixelColor(in_band)));
}

TEST_F(trace_summary_test, the_pane_holds_the_summary_files_rows_and_copies_them_as_text) {
  show_pane();
  EXPECT_TRUE(window_->findChild<QAction*>("summary")->isChecked());
  const auto figures = expected_figures(default_tolerance);
  const auto expected = summary_lines(figures);
  EXPECT_EQ(pane().lines(), expected);

  // The table shows those figures for people under the summary file's header: values with the
  // one place that sensitivities of 0.1 and 1 resolve, where the lines keep every digit.
  const QTableWidget& table = pane().table();
  ASSERT_EQ(std::size_t(table.rowCount()), figures.size());
  QStringList header;
  for (int c = 0; c < table.columnCount(); ++c) header << table.horizontalHeaderItem(c)->text();
  EXPECT_EQ(header.join('\t').toStdString(), summary_header);
  // Counts cells whose shown text differs from the full figure. If there were none, the comparison
  // could not tell rounded cells from unrounded ones.
  std::size_t cells_rounded = 0;
  for (std::size_t row = 0; row < figures.size(); ++row) {
    const QStringList full = QString::fromStdString(expected[row + 1]).split('\t');
    for (int c = 0; c < table.columnCount(); ++c) {
      const QString shown = table.item(int(row), c)->text();
      EXPECT_EQ(shown.toStdString(), figure_for_people(figures[row], header[c].toStdString(), 1))
          << figures[row].recording << " " << figures[row].axis << " " << header[c].toStdString();
      cells_rounded += shown != full[c] ? 1 : 0;
    }
  }
  EXPECT_GT(cells_rounded, 0u) << "no figure had more places than the table shows";
  // The first recording's Left-Right, worked out by hand: i % 7 - 3 over 500 rows sums to -6,
  // a mean of -0.012, shown without the sign of a rounded zero.
  const auto cell = [&](int row, const char* column) {
    // The column must be one of the header's names: indexOf gives -1 for any other, and item()
    // then returns null, which is dereferenced here.
    return table.item(row, int(header.indexOf(column)))->text().toStdString();
  };
  // The sum of -6 comes from the tail: 497 rows are 71 full rounds of -3 to 3 and add up to 0, and
  // the last three rows give -3 - 2 - 1. Divided by 500 that is -0.012.
  EXPECT_EQ(cell(2, "axis"), "Left-Right");
  EXPECT_EQ(cell(2, "samples"), "500");
  EXPECT_EQ(cell(2, "min"), "-3.0");
  EXPECT_EQ(cell(2, "peak_to_peak"), "6.0");
  EXPECT_EQ(cell(2, "mean"), "0.0");
  EXPECT_EQ(QString::fromStdString(expected[3]).split('\t')[7], "-0.012");

  // Copied, it is the summary file the command line writes for the same files, line for line.
  const std::string summary_path = folder_.path("summary.tsv");
  write_summary_file(summary_path, expected_figures(default_tolerance));
  std::vector<std::string> file_lines = lines_of(read_file(summary_path));
  // Removes the carriage return of files with Windows line endings, so that the comparison is
  // about content and not about the platform.
  for (auto& line : file_lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  // Emptied first, so that text left by an earlier copy cannot pass for the result of this one.
  QApplication::clipboard()->clear();
  QTest::keySequence(window_.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  EXPECT_EQ(lines_of(QApplication::clipboard()->text().toStdString()), file_lines);
  // Checked on its own because lines_of gives the same lines with or without a final newline.
  EXPECT_TRUE(QApplication::clipboard()->text().endsWith('\n'));
  const QString copied = QApplication::clipboard()->text();
  QApplication::clipboard()->clear();
  QTest::mouseClick(&pane().copy_button(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), copied) << "the pane's button copies the same";

  QTest::keyClick(window_.get(), Qt::Key_N);
  EXPECT_FALSE(window_->summary_dock().isVisible());
}

// The places come from the sensitivities of every chosen file, not the first file's alone: a
// second file's 0.025 steps need three.
TEST(trace_summary, the_pane_shows_the_places_the_finest_step_of_all_the_files_needs) {
  // Works without the fixture because it needs other sensitivities. Stored 3 and 5 at 0.025 are
  // 0.075 and 0.125, which need three places; the first file's 1234 at 0.01 is then shown with
  // three as well, as 12.340 and not 12.34.
  temp_folder folder;
  const auto run = export_groups(
      folder, {group_of({{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "0.01"}},
                        {1234, 0, 0, 1240, 0, 0}),
               group_of({{"Head-Feet", "0.025"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "0.01"}},
                        {3, 0, 0, 5, 0, 0})});
  trace_window window(run.df, run.chs, run.files, run.sampling_frequency);
  ASSERT_TRUE(show_for_keys(window));
  QTest::keyClick(&window, Qt::Key_N);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.summary_dock().isVisible(); }, 5000));
  const QTableWidget& table = window.summary().table();
  // Fatal, because item() returns null for a row that does not exist and row 4 is read below.
  ASSERT_GE(table.rowCount(), 5);
  // Row 4: the second recording's Head-Feet, 0.075 and 0.125 mm.
  EXPECT_EQ(table.item(4, 1)->text(), "Head-Feet");
  EXPECT_EQ(table.item(4, 4)->text(), "0.075");   // min
  EXPECT_EQ(table.item(4, 5)->text(), "0.125");   // max
  EXPECT_EQ(table.item(0, 4)->text(), "12.340");  // the first's min
  // 0.06 mm a row at 25 rows a second: 90 mm a minute, with one place more.
  EXPECT_EQ(table.item(0, 14)->text(), "90.0000");
}

TEST(tolerance_from_text, positive_finite_numbers_only) {
  // Spaces around the number and a decimal comma are accepted. Refused are zero and below, a unit
  // after the number, hexadecimal, and 1e400, which is too large for a double. An empty optional
  // stands for refused.
  const struct {
    const char* text;
    std::optional<double> tolerance;
  } cases[] = {
      {"2", 2.0},  {" 0.5 ", 0.5}, {"1,5", 1.5}, {"1e-1", 0.1}, {"0", {}},     {"-1", {}},
      {"inf", {}}, {"nan", {}},    {"", {}},     {"2 mm", {}},  {"1e400", {}}, {"0x10", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tolerance_from_text(c.text), c.tolerance) << c.text;
}

TEST_F(trace_summary_test, a_new_tolerance_updates_outside_percent_and_the_band_at_once) {
  show_pane();
  QLineEdit& field = pane().tolerance_field();
  EXPECT_EQ(field.text(), "2.0");
  // A copy, since the band's own list changes with the tolerance and is compared with this one
  // further down.
  const std::vector<row_span> beyond_at_2 = window_->bands()[0]->beyond();

  field.setFocus();
  // Selects the old text so that typing replaces it. Each key is an edit of its own, with "1"
  // coming before "1.5", so the checks below also show that the pane ends on the last text and not
  // on one in between.
  field.selectAll();
  QTest::keyClicks(&field, "1.5");
  EXPECT_EQ(pane().tolerance(), 1.5);
  EXPECT_EQ(pane().lines(), summary_lines(expected_figures(1.5)));
  const auto at_2 = expected_figures(2.0);
  const auto at_1_5 = expected_figures(1.5);
  // Fatal, because the loop below indexes both lists by the same k.
  ASSERT_EQ(pane().figures().size(), at_1_5.size());
  int changed = 0;
  for (std::size_t k = 0; k < at_1_5.size(); ++k) {
    EXPECT_EQ(pane().figures()[k].outside_percent, at_1_5[k].outside_percent) << k;
    if (at_1_5[k].outside_percent != at_2[k].outside_percent) ++changed;
  }
  EXPECT_GT(changed, 0) << "the fixture must have samples between 1.5 and 2 from a reference";
  EXPECT_NE(window_->bands()[0]->beyond(), beyond_at_2);
  // The key 1 is also the window's key for cursor A, so a digit that got past the field would show
  // up here as a set cursor.
  EXPECT_EQ(cursors(), cursor_pair{}) << "the digits typed went into the field, not to the cursors";

  // What is not a positive number leaves the figures at the last tolerance.
  for (const char* typed : {"0", "-3", "abc", ""}) {
    field.selectAll();
    // Typing an empty string sends no key and so would edit nothing; Delete on the selected text
    // is what empties the field.
    if (*typed) {
      QTest::keyClicks(&field, typed);
    } else {
      QTest::keyClick(&field, Qt::Key_Delete);
    }
    EXPECT_EQ(pane().tolerance(), 1.5) << typed;
    // A refused text is marked by a style sheet on the field, while the tolerance in use stays at
    // 1.5.
    EXPECT_FALSE(field.styleSheet().isEmpty()) << typed;
  }
  EXPECT_EQ(pane().lines(), summary_lines(expected_figures(1.5)));
}

TEST_F(trace_summary_test, the_zero_reference_takes_the_figures_band_selection_and_report_along) {
  show_pane();
  // Rows 100 to 900 reach into all three recordings: most of the first, the whole second and one
  // row of the third.
  set_cursors(100, 900);
  QComboBox& reference = pane().reference_field();
  ASSERT_EQ(reference.currentText(), "first second");
  const std::vector<row_span> beyond_first = window_->bands()[0]->beyond();
  // findText gives -1 if the entry is missing, which would leave the box without a choice; the
  // next check would then fail.
  reference.setCurrentIndex(reference.findText("zero"));
  EXPECT_EQ(pane().reference(), figure_reference::zero);
  auto expected =
      recording_figures(run_.df, recordings_, default_tolerance, figure_reference::zero).rows();
  const auto selection =
      selection_figures(run_.df, recordings_, 100, 900, default_tolerance, figure_reference::zero);
  // The selection's rows come after those of the recordings, and the comparison of lines depends
  // on that order.
  expected.insert(expected.end(), selection.begin(), selection.end());
  EXPECT_EQ(pane().lines(), summary_lines(expected));
  // The band lies about 0 now, the one of each recording's stretches that has values.
  for (const band_stretch& stretch : window_->bands()[0]->stretches())
    EXPECT_EQ(stretch.reference, 0.0);
  EXPECT_NE(window_->bands()[0]->beyond(), beyond_first);
  // A new tolerance keeps the reference.
  QLineEdit& field = pane().tolerance_field();
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, "1.5");
  expected = recording_figures(run_.df, recordings_, 1.5, figure_reference::zero).rows();
  const auto selection_at_1_5 =
      selection_figures(run_.df, recordings_, 100, 900, 1.5, figure_reference::zero);
  expected.insert(expected.end(), selection_at_1_5.begin(), selection_at_1_5.end());
  EXPECT_EQ(pane().lines(), summary_lines(expected));

  reference.setCurrentIndex(reference.findText("first second"));
  EXPECT_EQ(window_->bands()[0]->stretches()[0].reference, reference_of(0, "Head-Feet"));
  // Both cursors are still set, yet figures() is compared with the recordings' rows alone: the
  // selection's rows show up in lines(), not here.
  EXPECT_EQ(summary_lines(pane().figures()),
            summary_lines(recording_figures(run_.df, recordings_, 1.5)));
}

TEST_F(trace_summary_test,
       the_band_shades_reference_plus_minus_tolerance_and_marks_samples_beyond) {
  show_pane();
  const double tolerance = default_tolerance;
  // Each band's stretch is its recording's rows, about the library's reference for its channel.
  const char* labels[] = {"Head-Feet", "Ant.-Post.", "Left-Right"};
  // Panel k shows labels[k], so the order of the labels must be that of the panels.
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& stretches = window_->bands()[k]->stretches();
    ASSERT_EQ(stretches.size(), recordings_.size());
    for (std::size_t r = 0; r < recordings_.size(); ++r) {
      // Stretches are half open: the first recording's runs from row 0 to end_row 500, which is
      // already the second one's first row.
      EXPECT_EQ(stretches[r].first_row, recordings_[r].first_row);
      EXPECT_EQ(stretches[r].end_row, recordings_[r].first_row + recordings_[r].row_count);
      EXPECT_EQ(stretches[r].reference, reference_of(r, labels[k])) << labels[k] << " " << r;
    }
  }
  EXPECT_FALSE(window_->bands()[1]->stretches()[1].reference) << "no Ant.-Post. in the second";

  // The rows beyond: every Head-Feet value further than the tolerance from its reference.
  const auto head_feet = run_.df.column_by_label("Head-Feet");
  // One flag per table row, all false at the start. A value exactly at the tolerance is not
  // beyond, as the comparison below is strict.
  std::vector<bool> expected_beyond(head_feet.size());
  for (std::size_t r = 0; r < recordings_.size(); ++r) {
    const double reference = *reference_of(r, "Head-Feet");
    for (std::size_t row = recordings_[r].first_row;
         row < recordings_[r].first_row + recordings_[r].row_count; ++row)
      expected_beyond[row] = std::abs(head_feet[row] - reference) > tolerance;
  }
  // Spreads the runs out into one flag per row, so the comparison does not depend on how
  // neighbouring rows are grouped into runs.
  std::vector<bool> drawn_beyond(head_feet.size());
  for (const row_span& run : window_->bands()[0]->beyond())
    for (std::size_t row = run.first_row; row < run.end_row; ++row) drawn_beyond[row] = true;
  EXPECT_EQ(drawn_beyond, expected_beyond);

  // Pixels: the shade inside the second recording's band, white outside it, and the strip at the
  // panel's foot where the first recording swings beyond, none where the second stays within.
  const QImage image = plot().toPixmap().toImage();
  const double reference = *reference_of(1, "Head-Feet");
  EXPECT_TRUE(is_band_shade(image.pixelColor(pixel(0, 700, reference - 1.5))));
  EXPECT_TRUE(is_white(image.pixelColor(pixel(0, 700, reference - 2.5))));
  const QRect frame = figure().panels[0].rect->rect();
  // The strip is looked for one pixel above the panel's lowest row.
  const int foot = frame.bottom() - 1;
  // Keeps 20 rows away from both ends of the second recording, so that pixels belonging to its
  // neighbours are not counted.
  const int second_from = pixel(0, 520).x();
  const int second_to = pixel(0, 880).x();
  EXPECT_EQ(
      pixels_of(image, QRect(second_from, foot, second_to - second_from, 1), beyond_band_colour()),
      0);
  // One match is enough here, as the exact rows were compared above; this only shows that the
  // strip is really painted where rows lie beyond.
  int strip_pixels = 0;
  for (std::size_t row = 0; row < first_rows; ++row)
    if (expected_beyond[row] &&
        image.pixelColor(pixel(0, double(row)).x(), foot) == beyond_band_colour())
      ++strip_pixels;
  EXPECT_GT(strip_pixels, 0);
  // The margin of 20 rows also keeps row - 3 from wrapping below zero, since the type is unsigned,
  // and row + 3 inside the first recording.
  for (std::size_t row = 20; row < first_rows - 20; ++row) {
    // Zoomed out, a row shares its pixel column with its neighbours: only columns whose rows are
    // all within the band must stay clear.
    const bool any_near =
        expected_beyond[row - 1] || expected_beyond[row] || expected_beyond[row + 1];
    if (!any_near) {
      const int x = pixel(0, double(row)).x();
      bool column_clear = true;
      // Looks three rows to either side for one that lies beyond and falls within two pixels of
      // this column. The strip drawn for such a row may cover the column, which therefore proves
      // nothing and is passed over.
      for (std::size_t near = row - 3; near <= row + 3; ++near)
        if (expected_beyond[near] && pixel(0, double(near)).x() >= x - 2 &&
            pixel(0, double(near)).x() <= x + 2)
          column_clear = false;
      if (column_clear) {
        EXPECT_NE(image.pixelColor(x, foot), beyond_band_colour()) << row;
      }
    }
  }

  // The band is in copies, and goes with the pane.
  QApplication::clipboard()->clear();
  QTest::keySequence(window_.get(), QKeySequence::Copy);
  EXPECT_TRUE(
      is_band_shade(QApplication::clipboard()->image().pixelColor(pixel(0, 700, reference - 1.5))));
  QTest::keyClick(window_.get(), Qt::Key_N);
  // Hiding the pane can change the plot's layout, so it is drawn again before pixel() is asked for
  // the same spot.
  plot().replot();
  const QImage without = plot().toPixmap().toImage();
  EXPECT_TRUE(is_white(without.pixelColor(pixel(0, 700, reference - 1.5))));
  EXPECT_EQ(pixels_of(without, without.rect(), beyond_band_colour()), 0);
}

TEST_F(trace_summary_test, cursors_snap_to_samples_show_on_all_panels_and_are_in_the_history) {
  // Zoomed in, so that a pointer less than half a sample away can be placed.
  show_time(250, 350);
  // Shift with the left button sets A and with the right button B, in whichever panel the click
  // falls. The pointer at 300.4 snaps down to 300, the one at 319.6 up to 320.
  shift_click(pixel(0, 300.4), Qt::LeftButton);
  EXPECT_EQ(cursors().a, 300u);
  EXPECT_FALSE(cursors().b);
  shift_click(pixel(2, 319.6), Qt::RightButton);
  EXPECT_EQ(cursors().b, 320u);
  // The keys put them where the pointer is.
  send_to_plot(QEvent::MouseMove, pixel(1, 280.3), Qt::NoButton, Qt::NoButton);
  QTest::keyClick(window_.get(), Qt::Key_1);
  EXPECT_EQ(cursors(), (cursor_pair{280, 320}));
  send_to_plot(QEvent::MouseMove, pixel(1, 341.7), Qt::NoButton, Qt::NoButton);
  QTest::keyClick(window_.get(), Qt::Key_2);
  EXPECT_EQ(cursors(), (cursor_pair{280, 342}));
  EXPECT_TRUE(window_->findChild<QAction*>("export_selection")->isEnabled());

  plot().replot();
  const QImage image = plot().toPixmap().toImage();
  for (std::size_t row : {280u, 342u}) {
    // Less than the full height is asked for, because a pixel counts only if it has exactly the
    // cursor's colour.
    for (double share : cursor_share(image, row)) EXPECT_GT(share, 0.85) << row;
  }
  EXPECT_EQ(cursor_share(image, 300), (std::vector<double>{0, 0, 0})) << "A is no longer there";

  // Every move of a cursor is a step back and forth; the view stays with it.
  const trace_view zoomed = current_view(figure());
  // The history so far is A to 300, B to 320, A to 280, B to 342. Two steps back undo the last two
  // moves, newest first, and two steps forward redo them.
  QTest::keyClick(window_.get(), Qt::Key_Left);
  EXPECT_EQ(cursors(), (cursor_pair{280, 320}));
  QTest::keyClick(window_.get(), Qt::Key_Left);
  EXPECT_EQ(cursors(), (cursor_pair{300, 320}));
  QTest::keyClick(window_.get(), Qt::Key_Right);
  QTest::keyClick(window_.get(), Qt::Key_Right);
  EXPECT_EQ(current_view(figure()), zoomed);

  // Cleared with 0, and back again with one step back.
  QTest::keyClick(window_.get(), Qt::Key_0);
  EXPECT_EQ(cursors(), cursor_pair{});
  EXPECT_FALSE(window_->findChild<QAction*>("export_selection")->isEnabled());
  plot().replot();
  EXPECT_EQ(pixels_of(plot().toPixmap().toImage(), plot().rect(), time_cursor_colour()), 0);
  QTest::keyClick(window_.get(), Qt::Key_Left);
  EXPECT_EQ(cursors(), (cursor_pair{280, 342}));

  // Past either end of the table, a cursor stays on its first or last sample; outside the
  // panels the keys put none.
  show_time(-50, 20);
  // The view now begins at -50, so -30 is a point inside the panel although no sample lies there,
  // and A goes to sample 0.
  shift_click(pixel(0, -30), Qt::LeftButton);
  EXPECT_EQ(cursors().a, 0u);
  // One panel height above the middle of the top panel is outside the panels, so the key 2 leaves
  // B at 342.
  send_to_plot(QEvent::MouseMove, pixel(0, 10) - QPoint(0, figure().panels[0].rect->height()),
               Qt::NoButton, Qt::NoButton);
  QTest::keyClick(window_.get(), Qt::Key_2);
  EXPECT_EQ(cursors().b, 342u);
}

TEST_F(trace_summary_test, with_both_cursors_the_pane_adds_the_selection_and_the_changes_a_to_b) {
  show_pane();
  // The selection runs from row 450 to 620, across the border at row 500. Its second part has no
  // Ant.-Post., which is why that change reads "no value" below.
  set_cursors(620, 450);  // B before A: the same rows
  auto expected = expected_figures(default_tolerance);
  const auto selection = selection_figures(run_.df, recordings_, 620, 450, default_tolerance);
  ASSERT_FALSE(selection.empty());
  EXPECT_EQ(selection.front().recording, "selection");
  expected.insert(expected.end(), selection.begin(), selection.end());
  EXPECT_EQ(pane().lines(), summary_lines(expected));
  EXPECT_EQ(std::size_t(pane().table().rowCount()), expected.size());

  const auto value = [&](const char* label, std::size_t row) {
    return run_.df.column_by_label(label)[row];
  };
  // Changes are B minus A and keep their sign: 18.0 - 24.8 = -6.8 s, and 450 - 620 = -170 samples.
  // The times are the row numbers divided by 25.
  const std::string changes = pane().differences_text().toStdString();
  const std::string expected_changes =
      "A: sample 620, 24.8 s | B: sample 450, 18.0 s | \u0394t -6.8 s (-170 samples) | "
      "\u0394 Head-Feet " +
      value_for_people(value("Head-Feet", 450) - value("Head-Feet", 620), 1) +
      " | \u0394 Ant.-Post. no value | \u0394 Left-Right " +
      value_for_people(value("Left-Right", 450) - value("Left-Right", 620), 1);
  // 10.0 mm at row 450 (the sine's zero) and 19.0 mm at row 620; Left-Right -1 and -2.
  EXPECT_NE(changes.find("\u0394 Head-Feet -9.0 |"), std::string::npos) << changes;
  // Row 450 has 450 % 7 - 3 = -1; row 620 is i = 120 of its recording and has 120 % 7 - 3 = -2, so
  // the change is 1. These literal checks do not depend on value_for_people, which builds the full
  // text compared next.
  EXPECT_TRUE(changes.ends_with("\u0394 Left-Right 1.0")) << changes;
  EXPECT_EQ(changes, expected_changes);
  EXPECT_EQ(window_->findChild<QLabel*>("differences")->text().toStdString(), expected_changes);

  // The tolerance reaches the selection's figures too; clearing the cursors removes them.
  pane().tolerance_field().setText("1");
  // QLineEdit emits textEdited only for edits by the user, not for setText, so the signal is sent
  // by hand to make the pane take the new tolerance.
  emit pane().tolerance_field().textEdited("1");
  auto at_1 = expected_figures(1);
  // The rows are given in the other order than the cursors hold them; the figures must be the
  // same.
  const auto selection_at_1 = selection_figures(run_.df, recordings_, 450, 620, 1);
  at_1.insert(at_1.end(), selection_at_1.begin(), selection_at_1.end());
  EXPECT_EQ(pane().lines(), summary_lines(at_1));
  QTest::keyClick(window_.get(), Qt::Key_Delete);
  EXPECT_EQ(pane().lines(), summary_lines(expected_figures(1)));
}

TEST_F(trace_summary_test, the_rows_from_a_to_b_export_as_the_text_files_rows) {
  const std::vector<std::string> text_file = lines_of(read_file(folder_.path("recording_0.txt")));
  ASSERT_EQ(text_file.size(), 2 + run_.df.row_count());
  // A selection across a border, the whole third recording with B before A, one inside the second
  // recording, and a single row.
  const struct {
    std::size_t a, b;
    const char* rate_line;  // of the recording the selection begins in
  } cases[] = {
      {450, 620, "Samples_per_second=25"},
      {1199, 900, "Samples_per_second=25"},
      {600, 899, "Samples_per_second=50"},
      {0, 0, "Samples_per_second=25"},
  };
  // Gives every case a file of its own, so that none reads the rows another case has written.
  int exported = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
    set_cursors(c.a, c.b);
    ASSERT_TRUE(show_for_keys(*window_));  // active again after the last dialog
    const std::string path = folder_.path("selection_" + std::to_string(exported++) + ".txt");
    ASSERT_TRUE(save_with_dialog(*window_, QString::fromStdString(path), QKeySequence(Qt::Key_E)));
    const auto written = lines_of(read_file(path));
    const std::size_t first = std::min(c.a, c.b);
    const std::size_t last = std::max(c.a, c.b);
    // The first header line carries the rate of the recording where the selection begins, with the
    // same line ending as the text file; the second is taken over as it stands.
    std::vector<std::string> expected = {
        std::string(c.rate_line) + (text_file[0].back() == '\r' ? "\r" : ""), text_file[1]};
    // Both cursors' rows are included, hence the + 1: 450 to 620 gives 171 lines.
    expected.insert(expected.end(), text_file.begin() + std::ptrdiff_t(2 + first),
                    text_file.begin() + std::ptrdiff_t(2 + last + 1));
    EXPECT_EQ(written, expected);
  }
}

TEST_F(trace_summary_test, an_export_that_fails_says_where_and_why_and_spares_the_recordings) {
  // Gives the export a selection to write, so that what stops it is the path.
  set_cursors(10, 20);
  const QString missing_folder = QString::fromStdString(folder_.path("no_such_folder/rows.txt"));
  const QString failed =
      test::message_box_text([&] { window_->export_selection_to(missing_folder); });
  EXPECT_TRUE(failed.contains(QDir::toNativeSeparators(missing_folder))) << failed.toStdString();
  EXPECT_TRUE(failed.contains("cannot create the text file")) << failed.toStdString();

  const std::string chosen = recordings_[1].name;
  // The content before the refused export; comparing it afterwards shows that the recording was
  // not touched, which the message alone would not prove.
  const std::string before = read_file(chosen);
  const QString refused =
      test::message_box_text([&] { window_->export_selection_to(QString::fromStdString(chosen)); });
  EXPECT_TRUE(refused.contains("this chosen file is also where the selection would be written"))
      << refused.toStdString();
  EXPECT_EQ(read_file(chosen), before);
}

TEST_F(trace_summary_test, a_saved_figure_shows_the_band_and_the_cursors_as_the_window_does) {
  show_pane();
  set_cursors(300, 700);
  const QString path = QString::fromStdString(folder_.path("figure.png"));
  ASSERT_TRUE(save_with_dialog(*window_, path));
  const QImage saved(path);
  // Fatal, because pixel() gives positions in the plot, and they fit the saved image only if it
  // has the same size.
  ASSERT_EQ(saved.size(), plot().size());
  for (std::size_t row : {300u, 700u})
    for (double share : cursor_share(saved, row)) EXPECT_GT(share, 0.85) << row;
  // Twenty rows left of cursor B and still in the second recording, so that the cursor's own line
  // does not cover the shade being checked.
  EXPECT_TRUE(
      is_band_shade(saved.pixelColor(pixel(0, 700 - 20, *reference_of(1, "Head-Feet") - 1.5))));
  EXPECT_GT(pixels_of(saved, saved.rect(), beyond_band_colour()), 0);
}

}  // namespace
}  // namespace motion::test
