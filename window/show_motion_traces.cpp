/*
 * Opens the trace window on the caller's data and returns once it has been closed, so what the
 * caller passed by reference outlives the window.
 */
#include "window/show_motion_traces.h"

#include <QEventLoop>

#include "plot/trace_figure.h"
#include "window/trace_window.h"

namespace motion {

void show_motion_traces(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::vector<file_rows>& files, double sampling_frequency,
                        const std::vector<recording_identity>& identities,
                        const archive_settings* archive, const motion_table* as_recorded) {
  // Checked before the window is built; an empty file list gives an empty path.
  require_three_motion_channels(chs, files.empty() ? std::string() : files.front().path);
  trace_window window(df, chs, files, sampling_frequency, as_recorded);
  window.show_identities(identities);
  if (archive) window.file_reports_in(*archive);
  // A local event loop holds this function, and the window on its stack, until closed is emitted.
  QEventLoop until_closed;
  QObject::connect(&window, &trace_window::closed, &until_closed, &QEventLoop::quit);
  window.show();
  until_closed.exec();
}

}  // namespace motion
