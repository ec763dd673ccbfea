#pragma once

#include <QPoint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "plot/trace_view.h"
#include "waveform/motion_channels.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPTextElement;

namespace motion {

class column_summary;
class file_markers;
struct file_span;

struct trace_panel {
  QCPAxisRect* rect = nullptr;
  QCPGraph* graph = nullptr;
  QCPTextElement* title = nullptr;
  std::shared_ptr<const column_summary> summary;  // of the column the graph draws
};

// The figure drawn into a QCustomPlot: three panels from top to bottom, the view that shows all of
// the data (the view the window opens with and returns to on "home"), the files the rows come
// from with the markers of where each begins (none for a single file), and where the time cursors
// stand (none set: only the window sets them and draws them).
struct trace_figure {
  std::vector<trace_panel> panels;
  trace_view full_view;
  std::shared_ptr<const std::vector<file_span>> files;
  std::vector<file_markers*> markers;
  std::shared_ptr<cursor_pair> cursors = std::make_shared<cursor_pair>();
};

// Throws export_error unless the first file yielded at least three motion channels; the figure
// shows its first three. `first_file` names that file in the message.
void require_three_motion_channels(const std::vector<matched_channel>& chs,
                                   const std::string& first_file);

// Replaces whatever `plot` shows by the motion traces: panel k draws the column of df labelled as
// entry k of chs over the running sample number, under that channel's title. Each distinct
// column is copied once, into a data container that panels drawing the same column share. The
// panels' time axes are linked: changing one changes all. When more than one of `files` holds
// rows, every panel marks where each later file begins, and the top panel names the files.
// Requires three entries in chs.
trace_figure build_trace_figure(QCustomPlot& plot, const motion_table& df,
                                const std::vector<matched_channel>& chs,
                                const std::vector<file_rows>& files);

trace_view current_view(const trace_figure& figure);
// The panel whose frame holds `pixel` (in the plot's coordinates), if any.
std::optional<std::size_t> panel_at(const trace_figure& figure, QPoint pixel);
// The row (running sample number) nearest to pixel column `x` of panel `panel`, within the rows
// the panel has; none if it has no rows. The readout and the cursors snap to it.
std::optional<std::size_t> row_at(const trace_figure& figure, std::size_t panel, double x);
// Sets the figure's ranges and cursors to `view`; the caller replots.
void apply_view(const trace_figure& figure, const trace_view& view);

// `view` with each panel's value range fitted to the samples within its time range, with the room
// the full view leaves; a panel without a value there keeps its range.
trace_view fitted_to_time_range(const trace_figure& figure, const trace_view& view);

// The file markers and the grid, shown or hidden on all panels at once; the caller replots.
bool file_markers_shown(const trace_figure& figure);
void show_file_markers(const trace_figure& figure, bool shown);
bool grid_shown(const trace_figure& figure);
void show_grid(const trace_figure& figure, bool shown);

}  // namespace motion
