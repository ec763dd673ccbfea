// The trace window itself: its size, title and keys, saving and copying the figure.
#include "window/trace_window.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "plot/save_figure.h"
#include "trace_test_support.h"

namespace motion::test {
namespace {

// Checks a real trace window from the outside: keys are pressed, then the view, the widgets, the
// clipboard or the saved file are read back. The fixture exports one recording into a temporary
// folder, builds the window from the result and makes it active before a test body starts, because
// the key presses need a focused window. Tests share nothing, since the fixture is built anew for
// each of them. Where a key opens a modal dialog, the answer has to be set up before the key is
// pressed.
class trace_window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::int64_t> samples;
    // Three values per step, one for each channel, so 1500 in total. They are sawtooths of
    // different period and range: step 45 gives 5, 0 and 3.
    for (int s = 0; s < 500; ++s) samples.insert(samples.end(), {s % 40, s % 30 - 15, s % 7});
    first_file_ = folder_.path("recording_0.dcm");
    run_ = export_groups(folder_, {motion_group(samples)});
    window_ =
        std::make_unique<trace_window>(run_.df, run_.chs, run_.files, run_.sampling_frequency);
    // A fatal failure in SetUp skips the test body, so no test sends keys to a window that does
    // not take them.
    ASSERT_TRUE(show_for_keys(*window_));
  }

  trace_view view() { return current_view(window_->figure()); }
  // Narrows x to 100..200 and keeps the full y range, which gives the home keys a view to undo.
  void zoom_somewhere() {
    const auto& figure = window_->figure();
    apply_view(figure, trace_view{{100, 200}, figure.full_view.y});
  }

  temp_folder folder_;
  std::string first_file_;
  export_result run_;
  // Declared last and so destroyed first: the window is gone before the export result and the
  // folder with the recording.
  std::unique_ptr<trace_window> window_;
};

TEST_F(trace_window_test, the_figure_is_20_by_8_inches_and_the_title_names_the_first_file) {
  const QScreen& screen = *window_->screen();
  // Inches become pixels through the screen's logical resolution, so the expected size follows the
  // machine: 96 dots per inch give 1920 x 768.
  EXPECT_EQ(window_->plot().size(), QSize(qRound(20 * screen.logicalDotsPerInchX()),
                                          qRound(8 * screen.logicalDotsPerInchY())));
  EXPECT_EQ(window_->windowTitle(), "recording_0.dcm - Motion traces");
  // One file: no markers of where files begin, and nothing for their toggle to do.
  EXPECT_TRUE(window_->figure().markers.empty());
  EXPECT_FALSE(window_->findChild<QAction*>("file_markers")->isEnabled());
}

TEST(trace_window_size, the_window_shrinks_to_a_smaller_screen_only) {
  // The second argument is added to the figure's height: 768 + 30 = 798. Both sides fit here, so
  // the size stays as wanted although the screen is larger.
  EXPECT_EQ(trace_window_size({1920, 768}, 30, {2560, 1440}), QSize(1920, 798));
  // Each side is limited by itself: the width is cut to 1536, while 798 still fits in 824.
  EXPECT_EQ(trace_window_size({1920, 768}, 30, {1536, 824}), QSize(1536, 798));
  EXPECT_EQ(trace_window_size({1920, 768}, 30, {1280, 720}), QSize(1280, 720));
}

TEST_F(trace_window_test, the_navigation_keys_work_in_the_window) {
  struct key_case {
    QKeySequence key;
    const char* action;
  };
  auto& navigation = window_->navigation();
  const trace_view full = view();

  for (const QKeySequence& home :
       {QKeySequence(Qt::Key_H), QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Home)}) {
    // Zoomed again for each key, otherwise the second and third would find the full view already
    // there and pass without doing anything.
    zoom_somewhere();
    QTest::keySequence(window_.get(), home);
    EXPECT_EQ(view(), full) << home.toString().toStdString();
  }

  // A view to go back from, made with a zoom rectangle.
  navigation.toggle_mode(trace_navigation::mode::zoom);
  auto& rect = *window_->figure().panels[0].rect;
  // The drag runs from upper left to lower right around the panel's centre, a rectangle of 400 x
  // 100 pixels.
  const QPoint from = rect.rect().center() - QPoint(200, 50);
  const QPoint to = rect.rect().center() + QPoint(200, 50);
  QTest::mousePress(&window_->plot(), Qt::LeftButton, {}, from);
  // Built by hand to carry the held button: a move has no button of its own (NoButton), but the
  // left one must be reported as down for this to count as a drag.
  QMouseEvent move(QEvent::MouseMove, to, window_->plot().mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window_->plot(), &move);
  QTest::mouseRelease(&window_->plot(), Qt::LeftButton, {}, to);
  const trace_view zoomed = view();
  // Must hold before the loop below: if the drag had changed nothing, its comparisons with `full`
  // and `zoomed` would pass whatever the keys did.
  ASSERT_NE(zoomed, full);

  const std::vector<std::pair<QKeySequence, QKeySequence>> back_and_forth = {
      {Qt::Key_Left, Qt::Key_Right}, {Qt::Key_C, Qt::Key_V}, {Qt::Key_Backspace, Qt::Key_V}};
  // Each pair ends on the zoomed view again, which is where the next pair has to start.
  for (const auto& [back, forward] : back_and_forth) {
    QTest::keySequence(window_.get(), back);
    EXPECT_EQ(view(), full) << back.toString().toStdString();
    QTest::keySequence(window_.get(), forward);
    EXPECT_EQ(view(), zoomed) << forward.toString().toStdString();
  }

  // Zoom mode is still on from the drag, so this checks that p replaces it; o then switches back
  // and must uncheck the pan action.
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_P));
  EXPECT_EQ(navigation.current_mode(), trace_navigation::mode::pan);
  EXPECT_TRUE(window_->findChild<QAction*>("pan")->isChecked());
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_O));
  EXPECT_EQ(navigation.current_mode(), trace_navigation::mode::zoom);
  EXPECT_FALSE(window_->findChild<QAction*>("pan")->isChecked());

  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_F));
  EXPECT_TRUE(window_->isFullScreen());
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_F));
  EXPECT_FALSE(window_->isFullScreen());

  // The mode that is on shows beside the readout.
  const auto* mode_shown = window_->findChild<QLabel*>("mode");
  ASSERT_NE(mode_shown, nullptr);
  EXPECT_EQ(mode_shown->text(), "zoom mode");
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_P));
  EXPECT_EQ(mode_shown->text(), "pan mode");
  // The same key a second time turns its mode off, which leaves the label empty.
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_P));
  EXPECT_EQ(mode_shown->text(), "");
}

TEST_F(trace_window_test, g_turns_the_grid_of_all_panels_on_and_off) {
  const auto grid_lines = [this] {
    window_->plot().replot();
    const QImage image = window_->plot().toPixmap().toImage();
    int count = 0;  // light grey pixels inside the panels: nothing but grid lines has that colour
    for (const auto& panel : window_->figure().panels) {
      // Two pixels are cut off each side to keep the panel's border out of the count.
      const QRect inside = panel.rect->rect().adjusted(2, 2, -2, -2);
      // Every third row is enough: a vertical grid line crosses all rows, so it still adds a pixel
      // in each row looked at.
      for (int y = inside.top(); y <= inside.bottom(); y += 3)
        for (int x = inside.left(); x <= inside.right(); ++x)
          if (const QColor c = image.pixelColor(x, y);
              c.red() == c.green() && c.green() == c.blue() && c.red() > 150 && c.red() < 250)
            ++count;
    }
    return count;
  };
  EXPECT_FALSE(grid_shown(window_->figure())) << "no grid at first";
  EXPECT_EQ(grid_lines(), 0);
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_G));
  EXPECT_TRUE(grid_shown(window_->figure()));
  EXPECT_GT(grid_lines(), 1000);
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_G));
  EXPECT_EQ(grid_lines(), 0);
}

TEST_F(trace_window_test, toolbar_buttons_tell_their_keys) {
  const std::vector<std::pair<const char*, const char*>> tips = {
      {"home", "(h, r, Home)"},
      {"back", "(Left, c, Backspace)"},
      {"forward", "(Right, v)"},
      {"pan", "(p)"},
      {"zoom", "(o)"},
      {"fit_values", "(a)"},
      {"file_markers", "(m)"},
      {"grid", "(g)"},
      {"save", "(s, Ctrl+S)"},
      {"copy", "(Ctrl+C)"},
      {"summary", "(n)"},
      {"cursor_a", "(1, or Shift+left click)"},
      {"cursor_b", "(2, or Shift+right click)"},
      {"clear_cursors", "(1, Shift+left click), B (2, Shift+right click); clear both (0, Delete)"},
      {"export_selection", "(e)"},
      {"copy_summary", "(Ctrl+Shift+C)"}};
  // The keys must appear in the tooltip as one unbroken piece, so order and punctuation count too.
  for (const auto& [name, keys] : tips) {
    const QAction* action = window_->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->toolTip().contains(keys))
        << name << ": " << action->toolTip().toStdString();
  }
}

TEST_F(trace_window_test, q_and_ctrl_w_close_the_window) {
  for (const QKeySequence& close : {QKeySequence(Qt::Key_Q), QKeySequence("Ctrl+W")}) {
    // The first key closes the window, so it has to be shown and activated again for the second.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
    QApplication::setActiveWindow(window_.get());
    // A new spy in each round, so the expected count is 1 for each key and not a running total.
    QSignalSpy closed(window_.get(), &trace_window::closed);
    QTest::keySequence(window_.get(), close);
    EXPECT_EQ(closed.count(), 1) << close.toString().toStdString();
    EXPECT_FALSE(window_->isVisible());
  }
}

TEST_F(trace_window_test, s_asks_where_to_save_beside_the_first_file) {
  QString offered_folder;
  QStringList offered_files;
  bool dialog_seen = false;
  // The dialog is modal; look at it and cancel it from the event loop it runs.
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog_seen = true;
    offered_folder = dialog->directory().absolutePath();
    offered_files = dialog->selectedFiles();
    dialog->reject();
  });
  // Started before the key press, which does not return until the dialog has been closed.
  look.start();
  QTimer::singleShot(10000, [] {  // never hang the test on a dialog that does not show
    if (auto* modal = QApplication::activeModalWidget()) modal->close();
  });
  QTest::keySequence(window_.get(), QKeySequence(Qt::Key_S));
  look.stop();

  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(offered_folder.toStdString(),
            QFileInfo(QString::fromStdString(first_file_)).absolutePath().toStdString());
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(offered_files.size(), 1);
  EXPECT_TRUE(offered_files[0].endsWith("recording_0.png")) << offered_files[0].toStdString();
}

TEST_F(trace_window_test, ctrl_c_copies_the_figure_to_the_clipboard) {
  // Emptied first, so that an image left by something else cannot pass for the copy.
  QApplication::clipboard()->clear();
  QTest::keySequence(window_.get(), QKeySequence::Copy);
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), window_->plot().size());
  EXPECT_GT(trace_pixels(copied, copied.rect()), 1000) << "the traces are in the copy";
}

TEST_F(trace_window_test, the_window_saves_a_pdf_as_a_page_of_20_by_8_inches) {
  const QString path = QString::fromStdString(folder_.path("figure.pdf"));
  ASSERT_TRUE(save_with_dialog(*window_, path));
  const QString pdf = QString::fromStdString(read_file(path.toStdString()));
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  // A PDF point is 1/72 inch: 20 x 72 = 1440 and 8 x 72 = 576. The numbers may be written with or
  // without ".0".
  EXPECT_TRUE(pdf.contains(QRegularExpression(R"(/MediaBox \[0 0 1440(\.0+)? 576(\.0+)?\])")))
      << "1440 x 576 points";
}

TEST_F(trace_window_test, the_figure_saves_as_png_jpeg_and_pdf) {
  struct save_case {
    const char* name;
    bool image;
  };
  // The upper-case JPG checks that the format is chosen without regard to case.
  for (const auto& c : {save_case{"figure.png", true}, save_case{"figure.JPG", true},
                        save_case{"figure.jpeg", true}, save_case{"figure.pdf", false}}) {
    const QString path = QString::fromStdString(folder_.path(c.name));
    ASSERT_TRUE(save_figure(window_->plot(), path, 1000, 400)) << c.name;
    if (c.image) {
      const QImage saved(path);
      // An image that cannot be loaded is null and has size 0 x 0, so this also catches a missing
      // or unreadable file.
      EXPECT_EQ(saved.size(), QSize(1000, 400)) << c.name;
      EXPECT_GT(trace_pixels(saved, saved.rect()), 500) << c.name;
    } else {
      EXPECT_EQ(read_file(path.toStdString()).substr(0, 5), "%PDF-");
    }
  }
  // An unknown extension must be reported as a failure and leave no file behind; a folder that
  // does not exist must fail as well.
  EXPECT_FALSE(save_figure(window_->plot(), QString::fromStdString(folder_.path("figure.bmpx"))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder_.path("figure.bmpx"))));
  EXPECT_FALSE(
      save_figure(window_->plot(), QString::fromStdString(folder_.path("no/such/folder/f.png"))));
}

}  // namespace
}  // namespace motion::test
