#pragma once

#include <QImage>
#include <QKeySequence>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "report/report_review.h"
#include "session/export_run.h"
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

// Runs `action` and gives the text of the message box it shows (closed at once), or "". A box
// left open is closed after 10 s, so that the test never hangs on it.
QString message_box_text(const std::function<void()>& action);

// Answers the review dialog that shows next, from the event loop it runs, as a reviewer does:
// `typed`'s name, outcome line and comment typed into their fields (empty ones left empty), its
// outcome's button clicked, then the write button.
class review_answer {
 public:
  explicit review_answer(report_review typed);
  bool answered() const { return answered_; }
  // The write button's text when it was clicked.
  const QString& button_text() const { return button_text_; }

 private:
  QTimer look_;
  bool answered_ = false;
  QString button_text_;
};

}  // namespace motion::test
