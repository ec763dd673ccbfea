// The trace figure drawn from a real export run: titles, lines, gaps, shared columns, linked time,
// and the markers of where each file begins.
#include "plot/trace_figure.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>

#include "files/export_error.h"
#include "plot/file_markers.h"
#include "trace_test_support.h"
#include "window/show_motion_traces.h"

namespace motion::test {
namespace {

using writer::channel_spec;

// Keeps the order of figure.panels, so comparing the result with a literal list checks the number
// and order of the panels along with their texts.
std::vector<std::string> titles_of(const trace_figure& figure) {
  std::vector<std::string> titles;
  for (const auto& panel : figure.panels) titles.push_back(panel.title->text().toStdString());
  return titles;
}

// Values come in key order, and a missing one stays in the list as NaN, so element n belongs to
// row n as long as the keys count up from 0 without a gap.
std::vector<double> values_of(const QCPGraph& graph) {
  std::vector<double> values;
  for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it) {
    values.push_back(it->value);
  }
  return values;
}

// `count` samples of `channels` channels, channel c of sample s holding c * 1000 + s.
std::vector<std::int64_t> ramp(std::size_t channels, std::size_t count) {
  std::vector<std::int64_t> samples;
  for (std::size_t s = 0; s < count; ++s) {
    // The channels run in the inner loop because a group's values are sample-major: ramp(2, 3)
    // gives 0, 1000, 1, 1001, 2, 1002.
    for (std::size_t c = 0; c < channels; ++c) samples.push_back(std::int64_t(c * 1000 + s));
  }
  return samples;
}

// The number that opens each expected title is the channel's position in the file counted from 1,
// so a Trigger in first place uses up a number although it gets no panel.
struct title_case {
  const char* what;
  std::vector<channel_spec> channels;
  std::vector<std::string> titles;
};

TEST(trace_figure, panels_are_titled_from_the_first_files_channels_top_to_bottom) {
  // The NUL-padded sensitivities are built with an explicit length, since a string made from the
  // bare literal would end at its first NUL and the padding would never reach the file.
  const std::vector<title_case> cases = {
      {"motion channels first",
       {{"Head-Feet", "0.1"}, {"Ant.-Post.", "0.2"}, {"Left-Right", "1"}},
       {"1 Head-Feet [0.1]", "2 Ant.-Post. [0.2]", "3 Left-Right [1]"}},
      {"motion channels at positions 2, 3 and 4, sensitivity text as stored",
       {{"Trigger", "1"},
        {"Signal Quality", "1"},
        {"Left-Right", "1.0E-2"},
        {"Head-Feet", "5"},
        {"Ant.-Post.", "0.010"}},
       {"3 Left-Right [1.0E-2]", "4 Head-Feet [5]", "5 Ant.-Post. [0.010]"}},
      {"sensitivities padded with NULs, as some recorders write them",
       {{"Head-Feet", std::string("0.1\0", 4)},
        {"Ant.-Post.", std::string("0.25\0\0", 6)},
        {"Left-Right", std::string(" 1\0 ", 4)}},
       {"1 Head-Feet [0.1]", "2 Ant.-Post. [0.25]", "3 Left-Right [1]"}},
      {"a fourth motion channel is not shown",
       {{"Ant.-Post.", "1"}, {"Head-Feet", "2"}, {"Left-Right", "3"}, {"Head-Feet", "4"}},
       {"1 Ant.-Post. [1]", "2 Head-Feet [2]", "3 Left-Right [3]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    const auto channel_count = c.channels.size();
    // ramp must be given the group's own channel count: the flat list has no separators, so any
    // other count would put values into the wrong channels.
    const auto run = export_groups(folder, {group_of(c.channels, ramp(channel_count, 10))});
    QCustomPlot plot;
    plot.resize(1000, 600);
    const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);
    // The replot lays out the plot; before it, the rectangles compared below would not have their
    // final places.
    plot.replot();
    EXPECT_EQ(titles_of(figure), c.titles);
    // Each title stands above its own panel, and the panels follow each other downwards.
    for (std::size_t k = 0; k < figure.panels.size(); ++k) {
      // A tolerance of one pixel, so that rounding in the layout does not count as an overlap of
      // title and panel.
      EXPECT_LE(figure.panels[k].title->outerRect().bottom(),
                figure.panels[k].rect->outerRect().top() + 1);
      if (k > 0) {
        EXPECT_GT(figure.panels[k].title->outerRect().top(),
                  figure.panels[k - 1].rect->outerRect().top());
      }
    }
  }
}

TEST(trace_figure, lines_run_over_the_running_sample_number_of_all_files) {
  temp_folder folder;
  // The two files differ only in the sensitivity of Head-Feet, 0.1 against 0.5, so the scale of a
  // value tells which file's sensitivity was applied to it.
  const std::vector<channel_spec> first = {
      {"Head-Feet", "0.1"}, {"Ant.-Post.", "1"}, {"Left-Right", "1"}};
  const std::vector<channel_spec> second = {
      {"Head-Feet", "0.5"}, {"Ant.-Post.", "1"}, {"Left-Right", "1"}};
  const auto run =
      export_groups(folder, {group_of(first, ramp(3, 100)), group_of(second, ramp(3, 100))});
  QCustomPlot plot;
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);

  for (const auto& panel : figure.panels) {
    const auto& data = *panel.graph->data();
    ASSERT_EQ(data.size(), 200);
    for (int row = 0; row < data.size(); ++row) {
      // Row 100 is the second file's first sample and must have key 100, not start again at 0.
      ASSERT_EQ(data.at(row)->key, row) << "no jump back at the file boundary";
    }
  }
  // Both ends are row numbers, so 200 samples end at 199, not at 200.
  EXPECT_EQ(figure.full_view.x, (axis_range{0, 199}));
  EXPECT_EQ(current_view(figure), figure.full_view);

  // The second file's sensitivity scales its own rows; the title keeps the first file's text.
  const std::vector<double> head_feet = values_of(*figure.panels[0].graph);
  // Row 10 is sample 10 of the first file, raw value 10, drawn as 1. Row 110 is sample 10 of the
  // second file, the same raw value, drawn as 5.
  EXPECT_DOUBLE_EQ(head_feet[10], 10 * 0.1);
  EXPECT_DOUBLE_EQ(head_feet[110], 10 * 0.5);
  EXPECT_EQ(figure.panels[0].title->text(), "1 Head-Feet [0.1]");
  // Every value of the view lies inside the value range the figure opens with.
  for (double value : head_feet) {
    // The comparisons are strict: the smallest value, 0, and the largest, 99 * 0.5 = 49.5, may not
    // touch the ends of the range, or the line would run along the frame.
    EXPECT_GT(value, figure.full_view.y[0].lower);
    EXPECT_LT(value, figure.full_view.y[0].upper);
  }
}

TEST(trace_figure, two_channels_with_one_label_draw_the_same_column_from_one_copy) {
  temp_folder folder;
  const auto run = export_groups(
      folder,
      {group_of({{"Head-Feet", "1"}, {"Ant.-Post.", "1"}, {"Head-Feet", "2"}, {"Left-Right", "1"}},
                ramp(4, 20))});
  QCustomPlot plot;
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);

  EXPECT_EQ(titles_of(figure),
            (std::vector<std::string>{"1 Head-Feet [1]", "2 Ant.-Post. [1]", "3 Head-Feet [2]"}));
  // data() returns shared pointers, so equality here means one container used by both panels, not
  // two with equal contents.
  EXPECT_EQ(figure.panels[0].graph->data(), figure.panels[2].graph->data());
  const std::vector<double> drawn = values_of(*figure.panels[0].graph);
  ASSERT_EQ(drawn.size(), 20u);
  for (std::size_t row = 0; row < drawn.size(); ++row) {
    // The third channel of the ramp holds 2000 + row and has sensitivity 2, so row 0 is 4000 and
    // row 19 is 4038. The first Head-Feet channel, with 0 to 19, is drawn in neither panel.
    EXPECT_DOUBLE_EQ(drawn[row], (2000.0 + row) * 2) << "the second Head-Feet channel's values";
  }
}

TEST(trace_figure, a_file_without_a_channel_leaves_a_gap_not_a_line) {
  // Enough samples for several per pixel, so the graph draws them by adaptive sampling.
  constexpr std::size_t per_file = 5000;
  temp_folder folder;
  // Only the second file lacks Ant.-Post., so the middle panel has a line over the first half of
  // the time axis and must have none over the second, while the other panels continue.
  const auto run = export_groups(
      folder,
      {group_of({{"Head-Feet", "1"}, {"Ant.-Post.", "1"}, {"Left-Right", "1"}}, ramp(3, per_file)),
       group_of({{"Head-Feet", "1"}, {"Left-Right", "1"}}, ramp(2, per_file))});
  QCustomPlot plot;
  plot.resize(1000, 600);
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);
  // The replot must come before `columns` is used, because coordToPixel depends on the size the
  // layout gives each panel.
  plot.replot();
  const QImage image = plot.toPixmap().toImage();

  // The columns of each file's rows, a few pixels clear of the boundary, within a panel.
  auto columns = [&](std::size_t panel, double from, double to) {
    const QCPAxisRect& rect = *figure.panels[panel].rect;
    const QCPAxis& x = *rect.axis(QCPAxis::atBottom);
    const int left = int(std::ceil(x.coordToPixel(from))) + 3;
    const int right = int(std::floor(x.coordToPixel(to))) - 3;
    // Both corner points belong to the QRect. Moving in by one pixel at the top and bottom keeps
    // the panel's frame out of the count.
    return QRect(QPoint(left, rect.top() + 1), QPoint(right, rect.bottom() - 1));
  };
  // Rows 0 to 4999 are the first file's and rows 5000 to 9999 the second's; these are the last row
  // of each.
  const double boundary = per_file - 1;
  const double last = 2 * per_file - 1;
  EXPECT_GT(trace_pixels(image, columns(1, 0, boundary)), 100);
  EXPECT_EQ(trace_pixels(image, columns(1, boundary + 1, last)), 0) << "Ant.-Post. is missing here";
  EXPECT_GT(trace_pixels(image, columns(0, boundary + 1, last)), 100);
  // Row 5000 is the second file's first: it exists with its own key and holds NaN, which breaks
  // the line there. A row left out would let the line run on across the hole.
  EXPECT_TRUE(std::isnan(figure.panels[1].graph->data()->at(int(per_file))->value));
}

TEST(trace_figure, panels_share_their_time_range_but_not_their_value_ranges) {
  temp_folder folder;
  const auto run = export_groups(folder, {motion_group(ramp(3, 50))});
  QCustomPlot plot;
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);

  // One panel's axes are set directly and the others are read back with no replot in between, so
  // the link between the time axes has to act within setRange itself.
  figure.panels[1].rect->axis(QCPAxis::atBottom)->setRange(10, 20);
  figure.panels[1].rect->axis(QCPAxis::atLeft)->setRange(-5, 5);
  for (const auto& panel : figure.panels) {
    EXPECT_EQ(panel.rect->axis(QCPAxis::atBottom)->range(), QCPRange(10, 20));
  }
  // Only the panel whose value axis was set may differ from the opening view; its neighbours above
  // and below keep their ranges.
  EXPECT_EQ(current_view(figure).y[0], figure.full_view.y[0]);
  EXPECT_EQ(current_view(figure).y[2], figure.full_view.y[2]);
  EXPECT_EQ(current_view(figure).y[1], (axis_range{-5, 5}));
}

TEST(trace_figure, recordings_without_samples_give_empty_panels) {
  temp_folder folder;
  const auto run = export_groups(folder, {motion_group({}), motion_group({})});
  QCustomPlot plot;
  plot.resize(800, 400);
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);
  plot.replot();
  for (const auto& panel : figure.panels) EXPECT_TRUE(panel.graph->data()->isEmpty());
  // Without rows there is no extent to take the time range from, yet the range must have a width,
  // since an axis cannot map a range of zero width to pixels.
  EXPECT_LT(figure.full_view.x.lower, figure.full_view.x.upper);
  EXPECT_EQ(trace_pixels(plot.toPixmap().toImage(), QRect(0, 0, 800, 400)), 0);
}

// One recording per length, every value 0: flat traces through the middle of the panels, clear of
// the marker lines but for a pixel or two.
export_result flat_recordings(const temp_folder& folder, const std::vector<std::size_t>& lengths) {
  // Each recording gets three zeros per sample, one for each motion channel. A length of 0 makes
  // an empty list and so a recording without samples.
  std::vector<writer::group_spec> groups;
  for (std::size_t length : lengths)
    groups.push_back(motion_group(std::vector<std::int64_t>(3 * length)));
  return export_groups(folder, std::move(groups));
}

// Several marker objects belong to a figure, and the one wanted is told apart by the part it
// draws. Null if there is none, so callers must check before using it.
const file_markers* names_part(const trace_figure& figure) {
  for (const file_markers* markers : figure.markers)
    if (markers->drawn() == file_markers::part::names) return markers;
  return nullptr;
}

TEST(trace_figure, each_later_file_is_marked_at_its_first_sample_in_every_panel) {
  struct marker_case {
    const char* what;
    std::vector<std::size_t> lengths;
    std::vector<double> marked_rows;
  };
  // A file's marked row is the sum of the lengths before it: 30, 30 + 25 = 55 and 55 + 25 = 80 for
  // the four files. With lengths 50, 0 and 50 the second and third file would both begin at row
  // 50, and one line is expected there.
  const std::vector<marker_case> cases = {
      {"one file: nothing to mark", {100}, {}},
      {"two files", {60, 40}, {60}},
      {"four files", {30, 25, 25, 20}, {30, 55, 80}},
      {"a file without samples has no first sample", {50, 0, 50}, {50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    const auto run = flat_recordings(folder, c.lengths);
    QCustomPlot plot;
    plot.resize(1000, 600);
    const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);
    plot.replot();
    const QImage image = plot.toPixmap().toImage();

    for (std::size_t k = 0; k < figure.panels.size(); ++k) {
      const QRect frame = figure.panels[k].rect->rect();
      const QCPAxis& time = *figure.panels[k].rect->axis(QCPAxis::atBottom);
      std::vector<int> expected;
      // Rounded to the nearest pixel column, as the comparison below is exact and a marker one
      // column off fails.
      for (double row : c.marked_rows) expected.push_back(int(std::lround(time.coordToPixel(row))));
      // Below where the top panel names the files: every column with the markers' colour.
      const int top = frame.top() + frame.height() / 4;
      std::vector<int> marked;
      for (int x = frame.left(); x <= frame.right(); ++x) {
        // Equal x in both corners makes a strip one pixel wide, so each column of the panel is
        // judged by itself.
        const int count = marker_pixels(image, QRect(QPoint(x, top), QPoint(x, frame.bottom())));
        if (count == 0) continue;
        marked.push_back(x);
        // Half the height is enough to tell a line from a stray pixel, and leaves room for the
        // trace that crosses it.
        EXPECT_GT(count, (frame.bottom() - top) / 2) << "a line, panel " << k;
      }
      // Comparing whole lists also rules out extra lines and lines two columns wide, and finds a
      // marker missing from a lower panel.
      EXPECT_EQ(marked, expected) << "panel " << k;
    }
  }
}

TEST(trace_figure, the_top_panel_names_each_file_where_its_name_fits) {
  temp_folder folder;
  // The files begin at rows 0, 40, 42 and 80 of 110.
  const auto run = flat_recordings(folder, {40, 2, 38, 30});
  QCustomPlot plot;
  plot.resize(1000, 600);
  const trace_figure figure = build_trace_figure(plot, run.df, run.chs, run.files);
  plot.replot();
  const file_markers* names = names_part(figure);
  ASSERT_NE(names, nullptr);
  const QCPAxisRect& top = *figure.panels[0].rect;
  const QCPAxis& time = *top.axis(QCPAxis::atBottom);

  // The second file's two samples leave no room for its name.
  const std::vector<std::pair<QString, double>> expected = {
      {"recording_0.dcm", 0}, {"recording_2.dcm", 42}, {"recording_3.dcm", 80}};
  // drawn_names() tells what the last replot drew, so the count has to be right before the entries
  // are matched by index.
  ASSERT_EQ(names->drawn_names().size(), expected.size());
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const auto& [name, box] = names->drawn_names()[n];
    EXPECT_EQ(name, expected[n].first);
    // Just right of the file's marker (the first file's at the left edge), inside the top panel.
    EXPECT_NEAR(box.left(), std::max(time.coordToPixel(expected[n].second), double(top.left())), 6);
    EXPECT_TRUE(QRectF(top.rect()).contains(box)) << name.toStdString();
  }

  // In a view of the third file only, its name stands at the left edge.
  apply_view(figure, trace_view{{60, 75}, figure.full_view.y});
  plot.replot();
  ASSERT_EQ(names->drawn_names().size(), 1u);
  EXPECT_EQ(names->drawn_names()[0].first, "recording_2.dcm");
  EXPECT_NEAR(names->drawn_names()[0].second.left(), top.left(), 6);
}

TEST(trace_figure, fewer_than_three_motion_channels_fail_before_any_window) {
  struct few_case {
    std::vector<channel_spec> channels;
    std::string message_end;
    long text_lines;  // the rate, the header, three rows; no rows without a motion column
  };
  // Other channels do not count towards the three: the first case has three channels but only two
  // motion channels. The message lists the labels found in the order of the file.
  const std::vector<few_case> cases = {
      {{{"Head-Feet", "1"}, {"Trigger", "1"}, {"Ant.-Post.", "1"}},
       "has 2 (\"Head-Feet\", \"Ant.-Post.\")",
       5},
      {{{"Left-Right", "1"}}, "has 1 (\"Left-Right\")", 5},
      {{{"Trigger", "1"}}, "has none", 2},
  };
  for (const auto& c : cases) {
    temp_folder folder;
    const auto samples = ramp(c.channels.size(), 3);
    const auto run = export_groups(folder, {group_of(c.channels, samples)});
    const std::string first = folder.path("recording_0.dcm");
    try {
      show_motion_traces(run.df, run.chs, run.files, run.sampling_frequency);
      // Reached only if nothing was thrown; without it a case in which the window opened would
      // pass unnoticed.
      ADD_FAILURE() << "no failure for " << run.chs.size() << " motion channels";
    } catch (const export_error& failure) {
      // The whole message is compared, so it must begin with the path of the file at fault.
      EXPECT_EQ(
          failure.what(),
          first + ": the trace window needs three motion channels, but this file " + c.message_end);
    }
    // The check for channels has to come before any widget is made, or a half-built window could
    // be left behind by the exception.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was made";
    // The exported text must survive the failure of the window: newlines are counted, so a last
    // line cut short before its end is noticed too.
    const std::string text = read_file(folder.path("recording_0.txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.text_lines) << "complete: " << text;
  }
}

}  // namespace
}  // namespace motion::test
