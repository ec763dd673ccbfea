// The trace window's Report button: a save dialog beside the text file, and the report written
// with the window's tolerance and the selection between cursors A and B.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include "figures/figures_for_people.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "tests/program_run.h"
#include "tests/trace_test_support.h"
#include "window/report_actions.h"
#include "window/summary_pane.h"
#include "window/trace_window.h"

namespace motion {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string page_text(const std::string& pdf) {
  return test::run_program("pdftotext",
                           {"-layout", "-enc", "UTF-8", QString::fromStdString(pdf), "-"})
      .out;
}

TEST(session_report_window, suggests_the_report_beside_the_text_file_named_after_it) {
  EXPECT_EQ(suggested_report_path("/data/run.1.dcm"), "/data/run.1_report.pdf");
  EXPECT_EQ(suggested_report_path("/data/scan"), "/data/scan_report.pdf");
}

TEST(session_report_window, writes_the_selection_at_the_windows_tolerance) {
  test::temp_folder folder;
  std::vector<std::int64_t> samples;
  for (std::int64_t r = 0; r < 200; ++r) {
    samples.push_back(r % 20);
    samples.push_back(-r % 7);
    samples.push_back(r / 10);
  }
  const export_result run = test::export_groups(
      folder, {test::group_of({{"Head-Feet", "0.1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "0.1"}},
                              samples)});
  trace_window window(run.df, run.chs, run.files, run.sampling_frequency);
  ASSERT_TRUE(test::show_for_keys(window));
  window.summary().tolerance_field().setText("0.5");
  emit window.summary().tolerance_field().textEdited("0.5");
  window.navigation().set_cursor(trace_navigation::cursor::a, 120);
  window.navigation().set_cursor(trace_navigation::cursor::b, 40);

  const std::string report = folder.path("review.pdf");
  const test::review_answer no_review({});  // Report… asks for the review first
  ASSERT_TRUE(test::save_with_dialog(window, QString::fromStdString(report),
                                     QKeySequence(Qt::SHIFT | Qt::Key_R)));
  ASSERT_TRUE(std::filesystem::exists(to_fs_path(report)));
  const std::string text = page_text(report);
  EXPECT_NE(text.find("Made by motion-export "), std::string::npos) << text;
  EXPECT_NE(text.find("Tolerance: 0.5 (units not recorded in the file)."), std::string::npos)
      << text;
  EXPECT_NE(text.find("Selection: samples 40 to 120 (0:02 to 0:05)"), std::string::npos) << text;
  // The selection's Head-Feet row, with its share outside the window's tolerance.
  const auto selection = selection_figures(run.df, window.recordings(), 40, 120, 0.5);
  ASSERT_FALSE(selection.empty());
  const std::string outside = percent_for_people(*selection.front().outside_percent);
  const std::string max_abs = value_for_people(*selection.front().max_abs, 1);
  const std::string row = "Head-Feet";
  bool found = false;
  for (std::size_t at = text.find(row); at != std::string::npos; at = text.find(row, at + 1)) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    if (line.find(" " + max_abs + " ") != std::string::npos && line.ends_with(" " + outside))
      found = true;
  }
  EXPECT_TRUE(found) << outside << " " << max_abs << "\n" << text;

  // The reference chosen in the pane is the report's too.
  QComboBox& reference = window.summary().reference_field();
  reference.setCurrentIndex(reference.findText("zero"));
  const std::string zero = folder.path("zero.pdf");
  window.write_report_to(q(zero));
  const std::string zero_text = page_text(zero);
  EXPECT_NE(zero_text.find("Reference: zero, d = value."), std::string::npos) << zero_text;
  const auto zero_selection =
      selection_figures(run.df, window.recordings(), 40, 120, 0.5, figure_reference::zero);
  const std::string zero_max_abs = value_for_people(*zero_selection.front().max_abs, 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("(?m)^\\s*Head-Feet\\s.* %1 .*$")
                                     .arg(QRegularExpression::escape(q(zero_max_abs))))
                  .match(q(zero_text))
                  .hasMatch())
      << zero_max_abs << "\n"
      << zero_text;
}

// Whatever fails while the report is made (memory, a thread not to be had, a file) is said in a
// box, as a file that cannot be written is, and the window goes on: nothing escapes to Qt's event
// loop, which would end the program, and the wait cursor is taken back.
TEST(session_report_window, any_failure_while_writing_is_said_and_leaves_no_wait_cursor) {
  test::temp_folder folder;
  const export_result run = test::export_groups(
      folder, {test::group_of({{"Head-Feet", "0.1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "0.1"}},
                              {1, 2, 3, 4, 5, 6})});
  const struct {
    const char* name;
    std::function<void()> fail;
    QString words;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
      {"no thread",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                 "std::async");
       },
       QString::fromStdString(
           std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                             "std::async")
               .what())},
      {"a file", [] { throw export_error("/data/run.1.dcm: cannot be read"); },
       "/data/run.1.dcm: cannot be read"},
      {"no std::exception", [] { throw 42; }, "an unknown failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMainWindow window;
    const std::vector<recording_identity> identities;
    report_actions reports(window, run.df, run.chs, run.files, run.sampling_frequency, identities,
                           [&c]() -> shown_for_report {
                             // Made while the wait cursor is up, as the report's pages are.
                             EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
                             c.fail();
                             return {};
                           });
    bool written = true;
    const QString text = test::message_box_text([&] {
      EXPECT_NO_THROW(written = reports.write_report_to(q(folder.path("failed.pdf")), {}));
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(text.toStdString(), ("The report could not be written.\n" + c.words).toStdString());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(to_fs_path(folder.path("failed.pdf"))));
  }
}

}  // namespace
}  // namespace motion
