/*
 * Checks the channel count first, so that a throw comes before the window exists, then waits in a
 * local event loop that the window's closed signal ends.
 */
#include "plot/show_motion_traces.h"

#include <QEventLoop>

#include "plot/trace_figure.h"
#include "plot/trace_window.h"

namespace motion {

void show_motion_traces(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::string& first_file) {
  require_three_motion_channels(chs, first_file);
  trace_window window(df, chs, first_file);
  QEventLoop until_closed;
  QObject::connect(&window, &trace_window::closed, &until_closed, &QEventLoop::quit);
  window.show();
  until_closed.exec();
}

}  // namespace motion
