#include "trace_test_support.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <sstream>

#include "plot/file_markers.h"
#include "window/review_dialog.h"
#include "window/trace_window.h"

namespace motion::test {

export_result export_groups(const temp_folder& folder, std::vector<writer::group_spec> groups) {
  std::vector<std::string> files;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    files.push_back(folder.path("recording_" + std::to_string(k) + ".dcm"));
    write_group(files.back(), std::move(groups[k]));
  }
  std::ostringstream progress;
  return run_export(files, progress);
}

writer::group_spec group_of(std::vector<writer::channel_spec> channels,
                            std::vector<std::int64_t> samples) {
  writer::group_spec group;
  group.channels = std::move(channels);
  group.samples = std::move(samples);
  return group;
}

int trace_pixels(const QImage& image, const QRect& region) {
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 200 && c.blue() - c.red() > 60) ++count;
    }
  }
  return count;
}

int marker_pixels(const QImage& image, const QRect& region) {
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (image.pixelColor(x, y) == file_marker_colour()) ++count;
    }
  }
  return count;
}

bool show_for_keys(trace_window& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window, 5000)) return false;
  QApplication::setActiveWindow(&window);
  if (!QTest::qWaitForWindowActive(&window, 5000)) return false;
  window.plot().setFocus();
  return true;
}

QString message_box_text(const std::function<void()>& action) {
  QString text;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->close();
    }
  });
  look.start();
  QTimer::singleShot(10000, [] {
    if (auto* modal = QApplication::activeModalWidget()) modal->close();
  });
  action();
  return text;
}

bool save_with_dialog(QWidget& window, const QString& path, const QKeySequence& key) {
  bool answered = false;
  // The dialog is modal; answer it from the event loop it runs.
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || answered) return;
    // Chosen only once the dialog shows the name: a busy machine can let this run while the
    // dialog still sets up its suggested name, which would then take the place of `path`.
    // selectFile leaves the name field alone while it has the focus: then typed, as a person
    // would. The dialog gives its paths with "/" on every system.
    dialog->selectFile(path);
    const QStringList wanted{QDir::fromNativeSeparators(path)};
    if (dialog->selectedFiles() != wanted) {
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    }
    if (dialog->selectedFiles() != wanted) return;  // again at the next look
    answered = true;
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its Save button
  });
  look.start();
  QTimer::singleShot(10000, [] {  // never hang the test on a dialog that does not show
    if (auto* modal = QApplication::activeModalWidget()) modal->close();
  });
  QTest::keySequence(&window, key);
  return answered;
}

review_answer::review_answer(report_review typed) {
  look_.setInterval(20);
  QObject::connect(&look_, &QTimer::timeout, [this, typed] {
    auto* dialog = qobject_cast<review_dialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || answered_) return;
    answered_ = true;
    QTest::keyClicks(&dialog->reviewer_field(), QString::fromStdString(typed.reviewer));
    if (typed.outcome == review_outcome::within_tolerance)
      QTest::mouseClick(&dialog->within_tolerance(), Qt::LeftButton);
    if (typed.outcome == review_outcome::action_taken)
      QTest::mouseClick(&dialog->action_taken(), Qt::LeftButton);
    QTest::keyClicks(&dialog->outcome_field(), QString::fromStdString(typed.outcome_text));
    // Line breaks typed as the Return key, the rest as text.
    const QStringList lines = QString::fromStdString(typed.comment).split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < lines.size(); ++k) {
      if (k > 0) QTest::keyClick(&dialog->comment_field(), Qt::Key_Return);
      QTest::keyClicks(&dialog->comment_field(), lines[k]);
    }
    button_text_ = dialog->write_button().text();
    QTest::mouseClick(&dialog->write_button(), Qt::LeftButton);
  });
  look_.start();
}

}  // namespace motion::test
