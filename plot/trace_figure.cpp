/*
 * Builds stacked panels of a motion table's columns in a QCustomPlot, one per motion channel, and
 * reads or changes what they show. build_trace_figure comes first: it fills the trace_figure with
 * the panels, the full view and the file markers, which the later calls work on. A trace_view
 * carries one time range, a value range per panel and the cursors from current_view, through
 * fitted_to_time_range if wanted, to apply_view. Time is counted in sample numbers, so a row index
 * is also its key on the time axis.
 */
#include "plot/trace_figure.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "files/export_error.h"
#include "plot/decimated_graph.h"
#include "plot/file_markers.h"
#include "plot/panel_title.h"

namespace motion {
namespace {

using graph_data = QSharedPointer<QCPGraphDataContainer>;

// A column as the figure draws it, shared by the panels that show the same column.
struct drawn_column {
  graph_data data;
  std::shared_ptr<const column_summary> summary;
};

// The column as (sample number, value) points, NaN where a file lacked the channel: QCPGraph
// leaves a gap there. This is the one copy of the column the figure makes.
graph_data graph_data_for(std::span<const double> column) {
  QVector<QCPGraphData> points(static_cast<qsizetype>(column.size()));
  // Taken once, as QVector's non-const operator[] checks for shared storage at every access.
  QCPGraphData* out = points.data();
  for (std::size_t row = 0; row < column.size(); ++row) {
    out[row].key = static_cast<double>(row);
    out[row].value = column[row];
  }
  auto container = graph_data::create();
  container->set(points, true);  // shares the vector's storage; keys are already in order
  return container;
}

// Full time range of N samples; a single sample or none still gets a range of some width.
axis_range full_time_range(std::size_t rows) {
  if (rows < 2) return {-0.5, 0.5};
  return {0.0, static_cast<double>(rows - 1)};
}

// The values' range with 5 % room above and below, so the line stays off the frame; nothing if
// there are no values.
std::optional<axis_range> value_range(const column_summary::extent& values) {
  if (values.values == 0) return std::nullopt;
  const double span = values.max - values.min;
  // Values from 2 to 6 get room 0.2, so 1.8 to 6.2. A constant 20 gets room 1 and a constant 0
  // gets 0.5, so that the range never has zero width.
  const double room = span > 0 ? 0.05 * span : std::max(0.05 * std::abs(values.min), 0.5);
  return axis_range{values.min - room, values.max + room};
}

axis_range full_value_range(const drawn_column& column) {
  const auto values = column.summary->over(*column.data, 0, std::size_t(column.data->size()));
  return value_range(values).value_or(axis_range{0.0, 1.0});  // {0, 1}: a column without values
}

// The rows whose sample numbers lie within `time`, as [from, to); empty if none do.
std::pair<std::size_t, std::size_t> rows_within(const axis_range& time, std::size_t rows) {
  // Rounds inward to whole samples: 2.3 to 7.8 holds rows 3 to 7, returned as [3, 8).
  const double first = std::max(0.0, std::ceil(time.lower));
  const double last = std::min(double(rows) - 1, std::floor(time.upper));
  // Tested before the casts, since `last` is negative with no rows or a range left of row 0. A
  // range between two samples, such as 2.3 to 2.8, gives first 3 and last 2 and so ends here too.
  if (rows == 0 || last < first) return {0, 0};
  return {std::size_t(first), std::size_t(last) + 1};
}

// The markers share one list of spans, which the figure keeps even when fewer than two spans leave
// it without markers. Each panel gets the lines, the top one also the names.
void add_file_markers(trace_figure& figure, const std::vector<file_rows>& files, std::size_t rows) {
  auto spans = std::make_shared<const std::vector<file_span>>(file_spans(files, rows));
  figure.files = spans;
  if (spans->size() < 2) return;
  for (const auto& panel : figure.panels)
    figure.markers.push_back(new file_markers(*panel.rect, spans, file_markers::part::lines));
  figure.markers.push_back(
      new file_markers(*figure.panels.front().rect, spans, file_markers::part::names));
}

QCPRange to_qcp(const axis_range& range) { return QCPRange(range.lower, range.upper); }

void link_time_axes(const std::vector<trace_panel>& panels) {
  for (const auto& source : panels) {
    for (const auto& target : panels) {
      if (source.rect == target.rect) continue;
      QCPAxis* to = target.rect->axis(QCPAxis::atBottom);
      // With the target axis as context, Qt drops the connection when that axis is destroyed.
      QObject::connect(source.rect->axis(QCPAxis::atBottom),
                       qOverload<const QCPRange&>(&QCPAxis::rangeChanged), to,
                       [to](const QCPRange& range) {
                         // An axis already at the range is left alone, so a change that comes back
                         // through the links stops there.
                         if (to->range() != range) to->setRange(range);
                       });
    }
  }
}

void style_axes(QCPAxisRect& rect) {
  rect.setupFullAxesBox(true);  // a frame on all four sides; top and right follow bottom and left
  for (QCPAxis* axis : rect.axes()) axis->grid()->setVisible(false);
  // Sample numbers in plain digits, not in powers of ten.
  rect.axis(QCPAxis::atBottom)->setNumberFormat("g");
  // The "g" format turns to an exponent when a number has more digits than the precision: at 6,
  // sample 1234567 would read 1.23457e+06.
  rect.axis(QCPAxis::atBottom)->setNumberPrecision(10);
}

}  // namespace

void require_three_motion_channels(const std::vector<matched_channel>& chs,
                                   const std::string& first_file) {
  // More channels than panels are fine; build_trace_figure draws the first panel_count of them.
  if (chs.size() >= panel_count) return;
  std::string found;
  for (const auto& channel : chs) {
    // The first label opens the bracket and later ones follow a comma, so X and Y make the message
    // end in: 2 ("X", "Y").
    found += (found.empty() ? " (\"" : ", \"") + channel.definition.label.value_or("") + '"';
  }
  if (!found.empty()) found += ')';
  throw export_error(first_file +
                     ": the trace window needs three motion channels, but this file has " +
                     (chs.empty() ? std::string("none") : std::to_string(chs.size()) + found));
}

trace_figure build_trace_figure(QCustomPlot& plot, const motion_table& df,
                                const std::vector<matched_channel>& chs,
                                const std::vector<file_rows>& files) {
  // Deletes the graphs, axis rects and titles of an earlier build, so a trace_figure from that
  // build must not be used afterwards.
  plot.clearPlottables();
  plot.plotLayout()->clear();
  auto* left_edges = new QCPMarginGroup(&plot);

  QFont title_font = plot.font();
  title_font.setPointSizeF(12);

  trace_figure figure;
  std::map<std::string, drawn_column, std::less<>> drawn;
  for (std::size_t k = 0; k < panel_count; ++k) {
    // at() throws std::out_of_range if there are too few channels; require_three_motion_channels,
    // called beforehand, gives a readable message instead.
    const matched_channel& channel = chs.at(k);
    const std::string label = channel.definition.label.value_or("");

    auto* title =
        new QCPTextElement(&plot, QString::fromStdString(panel_title(channel)), title_font);
    auto* rect = new QCPAxisRect(&plot);
    // Panel k takes two layout rows, its title in 2k and its axis rect in 2k + 1.
    plot.plotLayout()->addElement(static_cast<int>(2 * k), 0, title);
    plot.plotLayout()->addElement(static_cast<int>(2 * k + 1), 0, rect);
    style_axes(*rect);
    // One group for both sides keeps the panels' edges in line, so a sample has the same x in
    // each, however wide the value labels are.
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, left_edges);

    // A label met again, including the empty one of unlabelled channels, reuses the data and
    // summary already made.
    auto [entry, added] = drawn.try_emplace(label);
    drawn_column& column = entry->second;
    if (added) {
      column.data = graph_data_for(df.column_by_label(label));
      column.summary = std::make_shared<const column_summary>(*column.data);
    }
    auto* graph = new decimated_graph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft),
                                      column.summary);
    graph->setData(column.data);
    graph->setAdaptiveSampling(true);

    figure.panels.push_back({rect, graph, title, column.summary});
    figure.full_view.y[k] = full_value_range(column);
  }
  figure.full_view.x = full_time_range(df.row_count());
  add_file_markers(figure, files, df.row_count());
  link_time_axes(figure.panels);
  // Comes last, as it needs every panel and the finished full view.
  apply_view(figure, figure.full_view);
  return figure;
}

trace_view current_view(const trace_figure& figure) {
  trace_view view;
  // The time axes are linked, so the first panel's range stands for all.
  const QCPRange x = figure.panels.front().rect->axis(QCPAxis::atBottom)->range();
  view.x = {x.lower, x.upper};
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    const QCPRange y = figure.panels[k].rect->axis(QCPAxis::atLeft)->range();
    view.y[k] = {y.lower, y.upper};
  }
  view.cursors = *figure.cursors;
  return view;
}

// Tests the area inside the axes, so a pixel on a title or on tick labels belongs to no panel.
std::optional<std::size_t> panel_at(const trace_figure& figure, QPoint pixel) {
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    if (figure.panels[k].rect->rect().contains(pixel)) return k;
  }
  return std::nullopt;
}

std::optional<std::size_t> row_at(const trace_figure& figure, std::size_t panel, double x) {
  const trace_panel& p = figure.panels.at(panel);
  const auto rows = std::size_t(p.graph->data()->size());
  if (rows == 0) return std::nullopt;
  const double at = p.rect->axis(QCPAxis::atBottom)->pixelToCoord(x);
  // The nearest row, held to the data before the cast: with 1000 rows, 1003.4 gives 999 and -2
  // gives 0.
  return static_cast<std::size_t>(std::clamp(std::round(at), 0.0, double(rows - 1)));
}

// The figure can be const because the cursors and axes are reached through pointers. Does not
// replot; that is left to the caller.
void apply_view(const trace_figure& figure, const trace_view& view) {
  *figure.cursors = view.cursors;
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    figure.panels[k].rect->axis(QCPAxis::atBottom)->setRange(to_qcp(view.x));
    figure.panels[k].rect->axis(QCPAxis::atLeft)->setRange(to_qcp(view.y[k]));
  }
}

trace_view fitted_to_time_range(const trace_figure& figure, const trace_view& view) {
  trace_view fitted = view;
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    const trace_panel& panel = figure.panels[k];
    const auto& data = *panel.graph->data();
    const auto [from, to] = rows_within(view.x, std::size_t(data.size()));
    // A panel without values in the time range keeps the value range it had in `view`.
    if (const auto range = value_range(panel.summary->over(data, from, to))) fitted.y[k] = *range;
  }
  return fitted;
}

// The first marker speaks for all, as show_file_markers switches them together; without markers
// the answer is false.
bool file_markers_shown(const trace_figure& figure) {
  return !figure.markers.empty() && figure.markers.front()->visible();
}

void show_file_markers(const trace_figure& figure, bool shown) {
  for (file_markers* markers : figure.markers) markers->setVisible(shown);
}

// One grid stands for all: style_axes starts them hidden and show_grid switches them together.
bool grid_shown(const trace_figure& figure) {
  return figure.panels.front().rect->axis(QCPAxis::atBottom)->grid()->visible();
}

void show_grid(const trace_figure& figure, bool shown) {
  for (const auto& panel : figure.panels) {
    panel.rect->axis(QCPAxis::atBottom)->grid()->setVisible(shown);
    panel.rect->axis(QCPAxis::atLeft)->grid()->setVisible(shown);
  }
}

}  // namespace motion
