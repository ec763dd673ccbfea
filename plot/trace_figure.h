#pragma once

#include <string>
#include <vector>

#include "export/motion_table.h"
#include "plot/view_history.h"
#include "waveform/motion_channels.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPTextElement;

namespace motion {

struct trace_panel {
  QCPAxisRect* rect = nullptr;
  QCPGraph* graph = nullptr;
  QCPTextElement* title = nullptr;
};

// The figure drawn into a QCustomPlot: three panels from top to bottom, and the view that shows
// all of the data (the view the window opens with and returns to on "home").
struct trace_figure {
  std::vector<trace_panel> panels;
  trace_view full_view;
};

// Throws export_error unless the first file yielded at least three motion channels; the figure
// shows its first three. `first_file` names that file in the message.
void require_three_motion_channels(const std::vector<matched_channel>& chs,
                                   const std::string& first_file);

// Replaces whatever `plot` shows by the motion traces: panel k draws the column of df labelled as
// entry k of chs over the running sample number, under that channel's title. Each distinct
// column is copied once, into a data container that panels drawing the same column share. The
// panels' time axes are linked: changing one changes all. Requires three entries in chs.
trace_figure build_trace_figure(QCustomPlot& plot, const motion_table& df,
                                const std::vector<matched_channel>& chs);

trace_view current_view(const trace_figure& figure);
// Sets the figure's ranges to `view`; the caller replots.
void apply_view(const trace_figure& figure, const trace_view& view);

}  // namespace motion
