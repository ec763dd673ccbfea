#pragma once

#include <QImage>
#include <QKeySequence>
#include <QRect>
#include <QString>
#include <vector>

#include "app/export_run.h"
#include "test_support.h"

class QWidget;

namespace motion {
class trace_window;
}

namespace motion::test {

// Writes each group as a recording of its own (recording_0.dcm, recording_1.dcm, ...) in
// `folder` and runs the export over them in that order, as the tool does after the dialog.
export_result export_groups(const temp_folder& folder, std::vector<writer::group_spec> groups);

// A group with the given channels (label, sensitivity), 16-bit, 25 samples per second.
writer::group_spec group_of(std::vector<writer::channel_spec> channels,
                            std::vector<std::int64_t> samples);

// How many pixels in `region` have the colour of a trace (blue, or blue blended by antialiasing).
int trace_pixels(const QImage& image, const QRect& region);

// How many pixels in `region` have the file markers' colour (their lines are not antialiased).
int marker_pixels(const QImage& image, const QRect& region);

// Shows `window` as the tool does and makes it take keys: active, its plot focused. False if it
// was not shown and active within 5 s.
bool show_for_keys(trace_window& window);

// Presses `key` (s: save the figure) in `window` and answers the save dialog it opens with
// `path`, as a user would. False if no dialog showed within 10 s.
bool save_with_dialog(QWidget& window, const QString& path,
                      const QKeySequence& key = QKeySequence(Qt::Key_S));

}  // namespace motion::test
