// The desktop program's failure, shown in a box where no terminal shows its error stream: the box
// carries the message as it reaches the error stream, and a box nobody closes ends by itself.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "app/failure_box.h"

namespace {

using namespace std::chrono_literals;

QMessageBox* shown_failure_box() {
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

TEST(failure_box, shows_the_message_and_the_program_until_the_user_closes_it) {
  const std::string message = "/data/Müller/damaged.dcm: not a DICOM file";
  QString title, text;
  bool found = false;
  // Looked at once the box shows, then closed as a user would.
  QTimer::singleShot(200ms, [&] {
    if (auto* box = shown_failure_box()) {
      found = true;
      title = box->windowTitle();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  QElapsedTimer elapsed;
  elapsed.start();
  motion::show_failure_box("motion-export", message, 30s);
  ASSERT_TRUE(found) << "no box was shown";
  EXPECT_EQ(title, "motion-export");
  EXPECT_EQ(text.toStdString(), message);
  EXPECT_LT(elapsed.elapsed(), 20000) << "the box did not close when its button was clicked";
}

TEST(failure_box, ends_by_itself_when_nobody_closes_it) {
  QElapsedTimer elapsed;
  elapsed.start();
  motion::show_failure_box("motion-export", "a.dcm: not a DICOM file", 300ms);
  EXPECT_GE(elapsed.elapsed(), 250);
  EXPECT_EQ(shown_failure_box(), nullptr);
}

}  // namespace
