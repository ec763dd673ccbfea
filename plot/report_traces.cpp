/*
 * Draws a report's traces with a QPainter: panels stacked over a shared time axis, its title and a
 * legend. draw_report_traces measures the legend first, gives the panels the height that is left,
 * and has draw_panel paint each one. A panel's values are first reduced by trace_columns to a
 * smallest and a largest value per column, from which both the value range and the trace come.
 * Legend text and samples come from one list, legend_samples, so they stay in step. Lengths are in
 * points times `dot`, and text uses the font already set on the painter.
 */
#include "plot/report_traces.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/number_format.h"

namespace motion {
namespace {

// Every colour is opaque: the page is PDF/A-1b, which has no transparency.
const QColor trace_colour(25, 70, 150);
const QColor band_colour(221, 240, 227);
const QColor beyond_colour(215, 25, 45);
const QColor join_colour(230, 120, 0);
const QColor selection_colour(240, 228, 248);
const QColor band_in_selection_colour(214, 226, 228);  // the band over the selection's shade
const QColor cursor_colour(190, 0, 190);
const QColor frame_colour(110, 110, 110);
const QColor grid_colour(225, 225, 225);
const QColor missing_fill(242, 242, 242);
const QColor missing_hatch(195, 195, 195);
const QColor missing_ink(80, 80, 80);

constexpr double strip_points = 2.5;  // the height of the marks of values beyond the band
constexpr double panel_gap_points = 6;

// A step of about a fifth of `span`, from 1, 2 and 5 times a power of ten.
double value_step(double span) {
  // Written as a negation so that NaN also takes this way out.
  if (!(span > 0)) return 1;
  // A span of 7 gives 1.4 and a power of 1, so the step is 2. A span of 0.3 gives 0.06, more than
  // 5 times 0.01, so the step is 0.1.
  const double rough = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (rough <= factor * power) return factor * power;
  return 10 * power;
}

// A step of time that gives at most about eight ticks, in whole seconds, minutes or hours.
double time_step(double seconds) {
  // 600 seconds would take 10 steps of 60 but 5 of 120, so the step is 120.
  for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0,
                            1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0})
    if (seconds / step <= 8) return step;
  // Beyond four days the step is a whole number of days: ten days give 1.25, rounded up to 2.
  return 86400 * std::ceil(seconds / 86400 / 8);
}

std::string value_label(double value, double step) {
  // As many decimals as the step needs: 2 for 0.05, none for 20. The small addend keeps a step
  // such as 0.1 from falling to the next lower power when its logarithm is rounded down.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  return QString::number(value, 'f', decimals).toStdString();
}

struct value_range {
  double low = 0, high = 1;
};

// The panel's values with 5 % room above and below, as the window's full view has them; a flat
// trace gets a unit of room.
value_range range_of(const std::vector<trace_column>& columns) {
  // Starting from the infinities, the first value replaces both. If no column has a value, low
  // stays above high and the default range of 0 to 1 is returned.
  double low = INFINITY, high = -INFINITY;
  for (const trace_column& column : columns) {
    if (!column.has_value) continue;
    low = std::min(low, column.min);
    high = std::max(high, column.max);
  }
  if (!(low <= high)) return {};
  // A flat trace at 3 gets 2 to 4, which also keeps y_of from dividing by zero.
  if (high - low < 1e-12) return {low - 1, high + 1};
  // Values from 10 to 30 give a range from 9 to 31.
  const double room = (high - low) * 0.05;
  return {low - room, high + room};
}

// Where a panel's rows and values fall on the page.
struct panel_scale {
  QRectF plot;
  value_range range;
  double rows = 1;

  // Gives the left edge of a row. Its right edge is that of row + 1, and its middle is at row +
  // 0.5.
  double x_of_row(double row) const { return plot.left() + plot.width() * row / rows; }
  double y_of(double value) const {
    // Page coordinates grow downwards, so the value's share of the height is taken off the bottom.
    // Clamping ends a band that reaches past the range at the panel's edge.
    const double y = plot.bottom() - plot.height() * (value - range.low) / (range.high - range.low);
    return std::clamp(y, plot.top(), plot.bottom());
  }
};

// The rows from cursor A to B, where both are set.
std::optional<QRectF> selection_area(const panel_scale& scale, const report_traces& traces) {
  if (!(traces.cursor_a && traces.cursor_b)) return std::nullopt;
  // The cursors may stand in either order. With A at row 40 and B at row 10 the area runs from the
  // left edge of row 10 to the right edge of row 40, so both cursor rows are inside.
  const std::size_t first = std::min(*traces.cursor_a, *traces.cursor_b);
  const std::size_t last = std::max(*traces.cursor_a, *traces.cursor_b);
  return QRectF(QPointF(scale.x_of_row(double(first)), scale.plot.top()),
                QPointF(scale.x_of_row(double(last + 1)), scale.plot.bottom()));
}

// The selection's shade, and the band: reference ± tolerance over each recording's own rows.
void shade_selection_and_band(QPainter& painter, const panel_scale& scale,
                              const report_trace_panel& panel, const report_traces& traces) {
  painter.setPen(Qt::NoPen);
  const std::optional<QRectF> selection = selection_area(scale, traces);
  if (selection) painter.fillRect(*selection, selection_colour);
  // References are matched to recordings by position, and the shorter list ends the loop.
  for (std::size_t k = 0; k < traces.recordings.size() && k < panel.references.size(); ++k) {
    if (!panel.references[k]) continue;
    const recording_rows& recording = traces.recordings[k];
    const QRectF band(QPointF(scale.x_of_row(double(recording.first_row)),
                              scale.y_of(*panel.references[k] + traces.tolerance)),
                      QPointF(scale.x_of_row(double(recording.first_row + recording.row_count)),
                              scale.y_of(*panel.references[k] - traces.tolerance)));
    painter.fillRect(band, band_colour);
    // The band has just covered the selection's shade, so the overlap is painted again in its own
    // mixed colour, as opaque colours cannot show through each other.
    if (selection) painter.fillRect(band.intersected(*selection), band_in_selection_colour);
  }
}

// The grid at the value axis's ticks.
void draw_grid(QPainter& painter, const panel_scale& scale, double step, double dot) {
  painter.setPen(QPen(grid_colour, 0.5 * dot));
  // The first line is at the first multiple of the step inside the range: 9 to 31 with a step of 5
  // gives 10, 15, 20, 25 and 30. draw_value_axis runs the same loop, so the two must change
  // together for the labels to stay on the lines.
  for (double value = std::ceil(scale.range.low / step) * step; value <= scale.range.high;
       value += step)
    painter.drawLine(QPointF(scale.plot.left(), scale.y_of(value)),
                     QPointF(scale.plot.right(), scale.y_of(value)));
}

// The trace: per column, a stroke from its smallest to its largest value, joined to the next.
void draw_trace(QPainter& painter, const panel_scale& scale,
                const std::vector<trace_column>& columns, double dot) {
  QPainterPath path;
  // False at the start and after a column without values, so that the next point opens a new piece
  // and the gap is not bridged.
  bool drawing = false;
  const double column_width =
      scale.plot.width() / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const trace_column& column = columns[c];
    if (!column.has_value) {
      drawing = false;
      continue;
    }
    const double x = scale.plot.left() + (static_cast<double>(c) + 0.5) * column_width;
    if (drawing) {
      // A column is entered at its largest value and left at its smallest, so the joining line
      // runs from one column's smallest to the next one's largest.
      path.lineTo(x, scale.y_of(column.max));
    } else {
      path.moveTo(x, scale.y_of(column.max));
      drawing = true;
    }
    if (column.min != column.max) path.lineTo(x, scale.y_of(column.min));
  }
  painter.setPen(QPen(trace_colour, 0.6 * dot, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Without this, drawPath would fill the outline with whatever brush the painter has.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

// The marks of values beyond the band, along the panel's foot.
void mark_values_beyond(QPainter& painter, const QRectF& plot,
                        const std::vector<trace_column>& columns, double dot) {
  const double column_width =
      plot.width() / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
  const double strip = strip_points * dot;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!columns[c].beyond) continue;
    // Neighbouring marked columns are painted as one rectangle: columns 4 to 6 end at 7 and give
    // one mark three columns wide. A mark is at least a point wide, so that a single narrow column
    // can still be seen.
    std::size_t end = c;
    while (end < columns.size() && columns[end].beyond) ++end;
    painter.fillRect(
        QRectF(plot.left() + static_cast<double>(c) * column_width, plot.bottom() - strip,
               std::max(static_cast<double>(end - c) * column_width, dot), strip),
        beyond_colour);
    // The loop's own increment then passes over column `end`, which is known to be unmarked or
    // past the last.
    c = end;
  }
}

// The joins between files, and the cursors.
void draw_joins_and_cursors(QPainter& painter, const panel_scale& scale,
                            const report_traces& traces, double dot) {
  const QRectF& plot = scale.plot;
  painter.setPen(QPen(join_colour, 0.6 * dot, Qt::DashLine));
  // Starts at the second recording, since a line for the first would mark no join.
  for (std::size_t k = 1; k < traces.recordings.size(); ++k) {
    const double x = scale.x_of_row(double(traces.recordings[k].first_row));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  if (!(traces.cursor_a && traces.cursor_b)) return;
  painter.setPen(QPen(cursor_colour, 0.6 * dot));
  for (const std::size_t row : {*traces.cursor_a, *traces.cursor_b}) {
    // The middle of the cursor's row, while the selection's shade reaches to the outer edges of
    // both rows.
    const double x = scale.x_of_row(double(row) + 0.5);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
}

// Each file's name at the left of its rows, where it fits before the next file begins.
void name_files(QPainter& painter, const panel_scale& scale, const report_traces& traces,
                const QFontMetricsF& metrics, double dot) {
  painter.setPen(join_colour.darker(130));
  // A single recording gets no name, as there is nothing to tell it from.
  for (std::size_t k = 0; k < traces.recordings.size() && traces.recordings.size() > 1; ++k) {
    const recording_rows& recording = traces.recordings[k];
    const QString name = QFileInfo(QString::fromStdString(recording.name)).fileName();
    const double left = scale.x_of_row(double(recording.first_row)) + 2 * dot;
    const double right = scale.x_of_row(double(recording.first_row + recording.row_count));
    // The name needs its own width and 2 points at each side within its recording's rows.
    if (metrics.horizontalAdvance(name) > right - left - 2 * dot) continue;
    painter.drawText(QPointF(left, scale.plot.top() + metrics.ascent() + dot), name);
  }
}

// `text` in `font` at the centre of `stretch`, on a patch of the stretch's fill: across it where
// it fits, else up it; false where it fits neither way.
bool note_in_stretch(QPainter& painter, const QRectF& stretch, const QString& text,
                     const QFont& font, double dot) {
  // Measured for the device painted on, so that the widths hold at the page's resolution.
  const QFontMetricsF metrics(font, painter.device());
  const double length = metrics.horizontalAdvance(text), room = 2 * dot;
  const bool across =
      length + 2 * room <= stretch.width() && metrics.height() + 2 * room <= stretch.height();
  // Upright text asks for less room beside it than level text asks above and below, so that it
  // still goes into narrow stretches.
  const bool up =
      length + 2 * room <= stretch.height() && metrics.height() + room <= stretch.width();
  if (!across && !up) return false;
  painter.save();
  painter.setFont(font);
  // With the origin at the stretch's centre, the patch and the text have the same coordinates
  // whether or not the painter is turned.
  painter.translate(stretch.center());
  if (!across) painter.rotate(-90);
  painter.fillRect(
      QRectF(-length / 2 - room, -metrics.height() / 2, length + 2 * room, metrics.height()),
      missing_fill);
  painter.drawText(QPointF(-length / 2, -metrics.height() / 2 + metrics.ascent()), text);
  painter.restore();
  return true;
}

// The stretch of a recording without the panel's channel: hatched, and where a text fits (across,
// or up it where the stretch is narrow), saying that the channel is not in that recording.
void mark_channel_not_recorded(QPainter& painter, const panel_scale& scale,
                               const report_trace_panel& panel, const report_traces& traces,
                               double dot) {
  // A panel without a channel name is called by its label instead.
  const QString label = QString::fromStdString(panel.channel.empty() ? panel.label : panel.channel);
  const QString texts[] = {label + QStringLiteral(" is not in this recording"),
                           QStringLiteral("not in this recording"), QStringLiteral("not recorded")};
  for (std::size_t k = 0; k < traces.recordings.size() && k < panel.recorded.size(); ++k) {
    // A recording without rows has no width on the page, so there is nothing to hatch.
    if (panel.recorded[k] || traces.recordings[k].row_count == 0) continue;
    const recording_rows& recording = traces.recordings[k];
    const QRectF stretch(QPointF(scale.x_of_row(double(recording.first_row)), scale.plot.top()),
                         QPointF(scale.x_of_row(double(recording.first_row + recording.row_count)),
                                 scale.plot.bottom()));
    painter.fillRect(stretch, missing_fill);
    painter.save();
    // Intersecting keeps the panel's own clip in force as well.
    painter.setClipRect(stretch, Qt::IntersectClip);
    painter.setPen(QPen(missing_hatch, 0.4 * dot));
    const double spacing = 4 * dot;
    // Each line goes as far right as it goes up, so the first starts one stretch height to the
    // left; otherwise the upper left corner would stay bare.
    for (double x = stretch.left() - stretch.height(); x < stretch.right(); x += spacing)
      painter.drawLine(QPointF(x, stretch.bottom()), QPointF(x + stretch.height(), stretch.top()));
    painter.restore();
    painter.setPen(missing_ink);
    // The longest text that fits, at the traces' size and then smaller (down to 5 points), across
    // the stretch or up it.
    QFont smaller = painter.font();
    // A font of 8 points goes down to 6, one of 6 points to 5 instead of 4.5.
    smaller.setPointSizeF(std::max(5.0, painter.font().pointSizeF() * 0.75));
    bool said = false;
    // The font is the outer loop, so a shorter wording at full size comes before the longest one
    // in small type. Once a text is placed, `said` keeps the others from being drawn over it.
    for (const QFont& font : {painter.font(), smaller})
      for (const QString& text : texts)
        if (!said) said = note_in_stretch(painter, stretch, text, font, dot);
  }
}

// The panel's frame, the value axis's ticks and the axis's label, outside the clip.
void draw_value_axis(QPainter& painter, const panel_scale& scale, double step,
                     const QFontMetricsF& metrics, const QString& label, double dot) {
  const QRectF& plot = scale.plot;
  painter.setPen(QPen(frame_colour, 0.5 * dot));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);
  painter.setPen(Qt::black);
  for (double value = std::ceil(scale.range.low / step) * step; value <= scale.range.high;
       value += step) {
    // Adding up steps can leave a tiny remainder where zero is meant, which could be printed as
    // "-0.0"; such values are labelled as exactly 0.
    const QString text =
        QString::fromStdString(value_label(std::abs(value) < step / 1e6 ? 0 : value, step));
    // Labels end 2 points left of the frame, with the baseline lowered by about half the ascent so
    // that the digits stand level with their tick.
    painter.drawText(QPointF(plot.left() - metrics.horizontalAdvance(text) - 2 * dot,
                             scale.y_of(value) + metrics.ascent() / 2 - dot),
                     text);
  }
  painter.save();
  // A label longer than its panel is high is set smaller, never over the next panel's.
  const double length = metrics.horizontalAdvance(label);
  if (length > plot.height() && length > 0) {
    QFont smaller = painter.font();
    // A label 120 long beside a panel 90 high is set at three quarters of its size.
    smaller.setPointSizeF(smaller.pointSizeF() * plot.height() / length);
    painter.setFont(smaller);
  }
  // Measured again because the font may just have changed; centring with the old width would shift
  // the label.
  const QFontMetricsF set(painter.font(), painter.device());
  // The 30 points lie within the 44 that draw_report_traces keeps free at the left. After the
  // turn, x runs up the page, so half the label's length is taken off to centre it.
  painter.translate(plot.left() - 30 * dot, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QPointF(-set.horizontalAdvance(label) / 2, 0), label);
  painter.restore();
}

void draw_panel(QPainter& painter, const QRectF& plot, const report_trace_panel& panel,
                const report_traces& traces, std::size_t column_count, double dot,
                bool name_joins) {
  // The columns come first because the range is read from them; their extremes are those of the
  // values themselves. They are spread over the whole plot, so panel.values must have traces.rows
  // entries for the trace to line up with bands, joins and cursors.
  const std::vector<trace_column> columns = trace_columns(
      panel.values, traces.recordings, panel.references, traces.tolerance, column_count);
  // At least one row, so that x_of_row never divides by zero.
  const panel_scale scale{plot, range_of(columns),
                          static_cast<double>(std::max<std::size_t>(traces.rows, 1))};
  const double step = value_step(scale.range.high - scale.range.low);
  const QFontMetricsF metrics(painter.font(), painter.device());
  painter.save();
  painter.setClipRect(plot);
  // From here the order is from back to front: shade and band, grid, trace, marks, the hatching
  // that covers what lies under it, then joins, cursors and names on top.
  shade_selection_and_band(painter, scale, panel, traces);
  draw_grid(painter, scale, step, dot);
  draw_trace(painter, scale, columns, dot);
  mark_values_beyond(painter, plot, columns, dot);
  mark_channel_not_recorded(painter, scale, panel, traces, dot);
  draw_joins_and_cursors(painter, scale, traces, dot);
  if (name_joins) name_files(painter, scale, traces, metrics, dot);
  painter.restore();
  // Drawn after the clip is lifted, as the tick labels and the axis's label lie outside the plot.
  draw_value_axis(painter, scale, step, metrics, QString::fromStdString(panel.label), dot);
}

// Uses the same conditions as mark_channel_not_recorded, so the legend explains the hatching just
// when a panel has some.
bool some_channel_not_recorded(const report_traces& traces) {
  for (const report_trace_panel& panel : traces.panels)
    for (std::size_t k = 0; k < panel.recorded.size() && k < traces.recordings.size(); ++k)
      if (!panel.recorded[k] && traces.recordings[k].row_count > 0) return true;
  return false;
}

// The legend's sample of what entry `k` of trace_legend stands for, drawn into `swatch`.
enum class legend_sample { band, join, beyond, not_recorded, selection };

// This order is the legend's order. The band and the values beyond it are listed always, the
// others only when the figure has them.
std::vector<legend_sample> legend_samples(const report_traces& traces) {
  std::vector<legend_sample> samples = {legend_sample::band};
  if (traces.recordings.size() > 1) samples.push_back(legend_sample::join);
  samples.push_back(legend_sample::beyond);
  if (some_channel_not_recorded(traces)) samples.push_back(legend_sample::not_recorded);
  if (traces.cursor_a && traces.cursor_b) samples.push_back(legend_sample::selection);
  return samples;
}

std::string legend_text(legend_sample sample, const report_traces& traces) {
  switch (sample) {
    case legend_sample::band:
      return "band: " + traces.band_words;
    case legend_sample::join:
      return "a new file begins";
    case legend_sample::beyond:
      return "values beyond the band";
    case legend_sample::not_recorded:
      return "a channel not in that recording";
    case legend_sample::selection:
      return "the selection from cursor A to B";
  }
  return {};
}

// Repeats the colours and line widths of the panels, so a change to a panel's look has to be made
// here too.
void draw_legend_sample(QPainter& painter, legend_sample sample, const QRectF& swatch, double dot) {
  switch (sample) {
    case legend_sample::band:
      painter.fillRect(swatch, band_colour);
      painter.setPen(QPen(trace_colour, 0.6 * dot));
      painter.drawLine(QPointF(swatch.left(), swatch.center().y()),
                       QPointF(swatch.right(), swatch.center().y()));
      break;
    case legend_sample::join:
      painter.setPen(QPen(join_colour, 0.6 * dot, Qt::DashLine));
      painter.drawLine(QPointF(swatch.center().x(), swatch.top()),
                       QPointF(swatch.center().x(), swatch.bottom()));
      break;
    case legend_sample::beyond:
      painter.fillRect(QRectF(swatch.left(), swatch.bottom() - strip_points * dot, swatch.width(),
                              strip_points * dot),
                       beyond_colour);
      break;
    case legend_sample::not_recorded:
      painter.fillRect(swatch, missing_fill);
      painter.save();
      painter.setClipRect(swatch, Qt::IntersectClip);
      painter.setPen(QPen(missing_hatch, 0.4 * dot));
      for (double x = swatch.left() - swatch.height(); x < swatch.right(); x += 4 * dot)
        painter.drawLine(QPointF(x, swatch.bottom()), QPointF(x + swatch.height(), swatch.top()));
      painter.restore();
      break;
    case legend_sample::selection:
      painter.fillRect(swatch, selection_colour);
      painter.setPen(QPen(cursor_colour, 0.6 * dot));
      for (const double x : {swatch.left(), swatch.right()})
        painter.drawLine(QPointF(x, swatch.top()), QPointF(x, swatch.bottom()));
      break;
  }
}

// The lines the legend takes in `width`: its entries one after the other, each with its sample.
double legend_lines(const std::vector<legend_sample>& samples, const report_traces& traces,
                    const QFontMetricsF& metrics, double width, double dot,
                    QPainter* painter = nullptr, QPointF origin = {}) {
  // Called without a painter to measure and with one to draw. Both calls need the same samples,
  // width and metrics, or the lines drawn would not match the height set aside for them.
  const double swatch_width = 9 * dot, gap = 2.5 * dot, between = 7 * dot;
  const double line_height = metrics.height() + dot;
  double x = 0;
  int lines = 1;
  for (const legend_sample sample : samples) {
    const QString text = QString::fromStdString(legend_text(sample, traces));
    const double entry = swatch_width + gap + metrics.horizontalAdvance(text);
    // In a width of 200, an entry of 90 moves x to 97 when the space between is 7, and an entry of
    // 110 then reaches 207 and wraps. The test for x > 0 leaves an entry wider than the whole line
    // at the start of its line instead of putting an empty line before it.
    if (x > 0 && x + entry > width) {
      x = 0;
      ++lines;
    }
    if (painter) {
      const double top = origin.y() + (lines - 1) * line_height;
      const QRectF swatch(origin.x() + x, top + dot, swatch_width, metrics.height() - 2 * dot);
      draw_legend_sample(*painter, sample, swatch, dot);
      painter->setPen(Qt::black);
      painter->drawText(QPointF(origin.x() + x + swatch_width + gap, top + metrics.ascent()), text);
    }
    x += entry + between;
  }
  return lines * line_height;
}

}  // namespace

std::string time_axis_title(std::size_t recordings) {
  return recordings > 1
             ? "Time from the start of the first recording (m:ss), the recordings one after another"
             : "Time from the start of the recording (m:ss)";
}

std::vector<std::string> trace_legend(const report_traces& traces) {
  std::vector<std::string> entries;
  // The same list and wording as the drawn legend, for use without a painter.
  for (const legend_sample sample : legend_samples(traces))
    entries.push_back(legend_text(sample, traces));
  return entries;
}

std::vector<trace_column> trace_columns(std::span<const double> values,
                                        const std::vector<recording_rows>& recordings,
                                        const std::vector<std::optional<double>>& references,
                                        double tolerance, std::size_t columns) {
  const std::size_t rows = values.size();
  // No more columns than rows, so that each column receives at least one row and none is empty
  // merely for lack of rows.
  columns = std::min(columns, rows);
  std::vector<trace_column> result(columns);
  if (columns == 0) return result;
  // Whole-number division spreads the rows evenly: with 10 rows and 4 columns, rows 0 to 2 go to
  // column 0, 3 and 4 to column 1, 5 to 7 to column 2, and 8 and 9 to column 3.
  const auto column_of = [&](std::size_t row) { return row * columns / rows; };
  // `reference` is NaN where there is none: no value is then beyond it.
  const auto add = [&](std::size_t row, double reference) {
    const double value = values[row];
    // A column whose rows are all missing keeps has_value false, which draw_trace shows as a gap.
    if (is_missing(value)) return;
    trace_column& column = result[column_of(row)];
    if (!column.has_value) {
      column.min = column.max = value;
      column.has_value = true;
    } else {
      column.min = std::min(column.min, value);
      column.max = std::max(column.max, value);
    }
    // One such value marks the whole column, however many others are within the band. A value
    // exactly at the tolerance does not count as beyond.
    if (std::abs(value - reference) > tolerance) column.beyond = true;
  };
  // Rows outside every recording (there are none in an export run's table) have no reference.
  std::size_t row = 0;
  for (std::size_t k = 0; k < recordings.size(); ++k) {
    // Both ends are held to the number of values, so a recording that claims more rows than there
    // are cannot lead past the end.
    const std::size_t first = std::min(recordings[k].first_row, rows);
    const std::size_t end = std::min(first + recordings[k].row_count, rows);
    // `row` carries on from the previous recording, so rows between two recordings still enter the
    // trace, but without a reference.
    for (; row < first; ++row) add(row, missing_value);
    const double reference =
        k < references.size() && references[k] ? *references[k] : missing_value;
    for (row = first; row < end; ++row) add(row, reference);
  }
  for (; row < rows; ++row) add(row, missing_value);
  return result;
}

std::string axis_time(double seconds) {
  // Rounded before it is split, so 59.6 seconds become 1:00 and not 0:60; 3661 seconds become
  // 1:01:01.
  const auto whole = static_cast<long long>(std::llround(seconds));
  const long long hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, secs);
  }
  return text;
}

void draw_report_traces(QPainter& painter, const QRectF& area, const report_traces& traces,
                        double dots_per_point) {
  const double dot = dots_per_point;
  const QFontMetricsF metrics(painter.font(), painter.device());
  // Room at the left for the axis's label and ticks; at the foot for the time axis, its title and
  // the legend.
  const std::vector<legend_sample> samples = legend_samples(traces);
  // Measured before anything is placed, because the number of legend lines decides how much height
  // the panels get.
  const double legend_height = legend_lines(samples, traces, metrics, area.width(), dot);
  // Two lines of text for tick labels and title, the spaces between them, and the legend.
  const double foot = 2 * metrics.height() + 7 * dot + legend_height;
  // 44 points at the left for label and ticks and 2 at the right, 46 in all.
  const QRectF plots(area.left() + 44 * dot, area.top(), area.width() - 46 * dot,
                     area.height() - foot);
  const double title_top = plots.bottom() + 3 * dot + metrics.height();
  painter.setPen(Qt::black);
  const QString title = QString::fromStdString(time_axis_title(traces.recordings.size()));
  painter.drawText(QPointF(plots.center().x() - metrics.horizontalAdvance(title) / 2,
                           title_top + metrics.ascent()),
                   title);
  legend_lines(samples, traces, metrics, area.width(), dot, &painter,
               QPointF(area.left(), title_top + metrics.height() + 3 * dot));
  // Counts as one when there are no panels, which keeps the division below from being by zero.
  const std::size_t count = std::max<std::size_t>(traces.panels.size(), 1);
  const double gap = panel_gap_points * dot;
  // With 300 units of height, three panels and gaps of 6, each panel gets (300 - 12) / 3 = 96.
  const double height = (plots.height() - gap * static_cast<double>(count - 1)) / double(count);
  // One column per device unit of the page's width: the finest the page can show.
  const auto column_count = static_cast<std::size_t>(std::max(1.0, std::floor(plots.width())));
  for (std::size_t k = 0; k < traces.panels.size(); ++k) {
    const QRectF plot(plots.left(), plots.top() + double(k) * (height + gap), plots.width(),
                      height);
    // Only the top panel names the files; the joins run through each panel.
    draw_panel(painter, plot, traces.panels[k], traces, column_count, dot, k == 0);
  }
  // The time axis, below the last panel.
  if (!(traces.rate > 0) || traces.rows == 0) return;
  // 45000 rows at a rate of 50 last 900 seconds, which gives a step of 120 and ticks from 0:00 to
  // 14:00.
  const double seconds = double(traces.rows) / traces.rate;
  const double step = time_step(seconds);
  painter.setPen(QPen(Qt::black, 0.5 * dot));
  // The small allowance keeps a tick that falls on the very end from being lost to rounding.
  for (double t = 0; t <= seconds + 1e-9; t += step) {
    // The full duration spans the same width as the full row count does in x_of_row, so ticks and
    // traces share one scale.
    const double x = plots.left() + plots.width() * t / seconds;
    painter.drawLine(QPointF(x, plots.bottom()), QPointF(x, plots.bottom() + 2 * dot));
    const QString text = QString::fromStdString(axis_time(t));
    painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2,
                             plots.bottom() + 3 * dot + metrics.ascent()),
                     text);
  }
}

}  // namespace motion
