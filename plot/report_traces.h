#pragma once

#include <QRectF>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "figures/motion_figures.h"

class QPainter;

namespace motion {

// One column of a trace as a page draws it: the smallest and largest value of the rows that fall
// into it, and whether one of them lies beyond its recording's reference ± the tolerance.
struct trace_column {
  double min = 0;
  double max = 0;
  bool has_value = false;  // false: every row in it is missing, a gap in the trace
  bool beyond = false;
};

// The rows of `values` spread over `columns` columns (row r into column r * columns / rows; fewer
// columns where there are fewer rows), each column's extent and whether it holds a value further
// than `tolerance` from its recording's reference (references[k] for recordings[k]; none: never
// beyond), as the motion figures count a value outside.
std::vector<trace_column> trace_columns(std::span<const double> values,
                                        const std::vector<recording_rows>& recordings,
                                        const std::vector<std::optional<double>>& references,
                                        double tolerance, std::size_t columns);

struct report_trace_panel {
  std::string label;    // the panel's title: the motion axis, with its unit where it has one
  std::string channel;  // the motion axis as the files label it
  std::span<const double> values;
  std::vector<std::optional<double>> references;  // one per recording
  // One per recording: false where the recording has no such channel, whose stretch of the panel
  // then says so rather than stand empty as if the motion were still.
  std::vector<bool> recorded;
};

// What the report's traces show: the motion axes stacked over time (row / rate), each with its
// tolerance band and the marks of values beyond it, the joins between files with their names, and
// the selection from cursor A to B where there is one; under them the time axis with its title and
// a legend of what is drawn.
struct report_traces {
  std::vector<report_trace_panel> panels;
  std::vector<recording_rows> recordings;
  std::size_t rows = 0;
  double rate = 0;  // the first file's SamplingFrequency
  double tolerance = 0;
  std::optional<std::size_t> cursor_a, cursor_b;
  // The band in the legend's words: "each recording's reference ± 2 mm; the reference: ...".
  std::string band_words;
};

// The legend's entries, in the order it shows them: the band, where files join (with several
// recordings), the marks of values beyond the band, a channel not in a recording (where one is
// missing), the selection (where there is one).
std::vector<std::string> trace_legend(const report_traces& traces);

// The time axis's title, for traces of `recordings` recordings.
std::string time_axis_title(std::size_t recordings);

// Draws the traces into `area` of a page as vector paths, one stroke per column of the page's
// resolution (`dots_per_point` device units to a point), so that the page holds a few thousand
// points per trace whatever the length of the recordings.
void draw_report_traces(QPainter& painter, const QRectF& area, const report_traces& traces,
                        double dots_per_point);

// A time on the axis: m:ss, or h:mm:ss from one hour on.
std::string axis_time(double seconds);

}  // namespace motion
