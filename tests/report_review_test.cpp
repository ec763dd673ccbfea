// The review typed in before the session report is written: the trace window's Report… asks for
// it, and the page carries it typed in with the time it was entered. A page without a review (the
// command line, a reviewer who leaves the fields empty, a review without a name or an outcome)
// says "Not reviewed" above the lines to sign by hand. Read back as a reader meets the page, with
// pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>

#include "files/file_path.h"
#include "report/local_time.h"
#include "tests/program_run.h"
#include "tests/trace_test_support.h"
#include "window/review_dialog.h"
#include "window/trace_window.h"

namespace motion {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string page_text(const std::string& pdf) {
  return test::run_program("pdftotext", {"-layout", "-enc", "UTF-8", q(pdf), "-"}).out;
}

// What every page without a review says, and its lines to sign by hand.
void expect_not_reviewed(const std::string& text) {
  EXPECT_NE(text.find("Not reviewed"), std::string::npos) << text;
  EXPECT_NE(text.find("this page signs nothing off"), std::string::npos) << text;
  for (const char* line :
       {"Reviewed by", "Outcome (within tolerance / action taken)", "Comment", "Signature", "Date"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Entered"), std::string::npos) << text;
}

class report_review_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::int64_t> samples;
    for (std::int64_t r = 0; r < 200; ++r) {
      samples.push_back(r % 20);
      samples.push_back(-r % 7);
      samples.push_back(r / 10);
    }
    run_.emplace(test::export_groups(
        folder_,
        {test::group_of({{"Head-Feet", "0.1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "0.1"}},
                        samples)}));
    window_.emplace(run_->df, run_->chs, run_->files, run_->sampling_frequency);
    ASSERT_TRUE(test::show_for_keys(*window_));
  }

  // Report… as a user goes through it: the review dialog answered with `typed`, then the save
  // dialog with `pdf`. Returns the write button's text when it was clicked.
  QString report_with_review(const report_review& typed, const std::string& pdf) {
    // Active again after the dialogs of an earlier report, to take the keys.
    EXPECT_TRUE(test::show_for_keys(*window_));
    const test::review_answer review(typed);
    EXPECT_TRUE(test::save_with_dialog(*window_, q(pdf), QKeySequence(Qt::SHIFT | Qt::Key_R)));
    EXPECT_TRUE(review.answered());
    return review.button_text();
  }

  test::temp_folder folder_;
  std::optional<export_result> run_;
  std::optional<trace_window> window_;
};

TEST_F(report_review_test, the_page_carries_the_review_typed_in_with_when_it_was_entered) {
  report_review typed;
  typed.reviewer = "Dr. Anna Groß";
  typed.outcome = review_outcome::within_tolerance;
  typed.outcome_text = "all axes within 2 mm";
  typed.comment = "Breathing regular.\nNo couch shift needed.";
  const std::string pdf = folder_.path("reviewed.pdf");
  // The time the review is entered lies between these two, to the second.
  const std::string before = local_time_text(QDateTime::currentDateTime());
  const QString button = report_with_review(typed, pdf);
  const std::string after = local_time_text(QDateTime::currentDateTime());
  EXPECT_EQ(button, "Write the reviewed report");
  ASSERT_TRUE(std::filesystem::exists(to_fs_path(pdf)));
  const std::string text = page_text(pdf);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("Reviewed by\\s+Dr\\. Anna Groß\\s"))
                  .match(q(text))
                  .hasMatch())
      << text;
  EXPECT_NE(text.find("Within tolerance: all axes within 2 mm"), std::string::npos) << text;
  // The comment's lines as the reviewer broke them.
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("Comment\\s+Breathing regular\\.\\s*\\n\\s*No couch shift needed\\."))
          .match(q(text))
          .hasMatch())
      << text;
  const QRegularExpressionMatch entered =
      QRegularExpression(QStringLiteral("Entered\\s+(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                        "UTC[+-]\\d\\d:\\d\\d)"))
          .match(q(text));
  ASSERT_TRUE(entered.hasMatch()) << text;
  const std::string at = entered.captured(1).toStdString();
  EXPECT_LE(before, at);
  EXPECT_LE(at, after);
  // Still signed by hand; nothing on the page says it is not reviewed.
  EXPECT_NE(text.find("Signature"), std::string::npos) << text;
  EXPECT_EQ(text.find("Not reviewed"), std::string::npos) << text;

  // An action taken, with the action in its line.
  report_review acted;
  acted.reviewer = "B. Physicist";
  acted.outcome = review_outcome::action_taken;
  acted.outcome_text = "couch moved 3 mm superior, fraction repeated";
  const std::string acted_pdf = folder_.path("acted.pdf");
  EXPECT_EQ(report_with_review(acted, acted_pdf), "Write the reviewed report");
  const std::string acted_text = page_text(acted_pdf);
  EXPECT_NE(acted_text.find("Action taken: couch moved 3 mm superior, fraction repeated"),
            std::string::npos)
      << acted_text;
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("Comment\\s+none\\s")).match(q(acted_text)).hasMatch())
      << acted_text;
}

TEST_F(report_review_test, a_review_left_empty_or_incomplete_gives_a_page_not_reviewed) {
  struct incomplete {
    const char* what;
    report_review typed;
  };
  const incomplete cases[] = {
      {"every field empty", {}},
      {"a name alone", {"Dr. Anna Groß", review_outcome::none, "", "looked at it", ""}},
      {"an action taken without the action",
       {"Dr. Anna Groß", review_outcome::action_taken, "", "looked at it", ""}},
      {"an outcome without a name",
       {"", review_outcome::within_tolerance, "all axes within 2 mm", "looked at it", ""}},
  };
  int k = 0;
  for (const incomplete& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = folder_.path("case_" + std::to_string(k++) + ".pdf");
    EXPECT_EQ(report_with_review(c.typed, pdf), "Write without review");
    ASSERT_TRUE(std::filesystem::exists(to_fs_path(pdf)));
    const std::string text = page_text(pdf);
    expect_not_reviewed(text);
    // Nothing half typed goes onto a page that is not reviewed.
    for (const char* typed : {"Groß", "looked at it", "all axes within"})
      EXPECT_EQ(text.find(typed), std::string::npos) << typed << "\n" << text;
  }
}

TEST_F(report_review_test, a_cancelled_review_writes_no_report) {
  bool cancelled = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<review_dialog*>(QApplication::activeModalWidget())) {
      cancelled = true;
      dialog->reject();
    }
  });
  look.start();
  // No save dialog follows the cancelled review: the helper finds none to answer.
  EXPECT_FALSE(test::save_with_dialog(*window_, q(folder_.path("never.pdf")),
                                      QKeySequence(Qt::SHIFT | Qt::Key_R)));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(folder_.path("never.pdf"))));
}

TEST(review_dialog_limits, a_comment_is_kept_to_what_the_review_block_holds) {
  struct pasted {
    const char* what;
    QString text;
    QString kept;
  };
  const QString line = QStringLiteral("breath hold held");
  QStringList ten_lines;
  for (int k = 0; k < 10; ++k) ten_lines << line + QString::number(k);
  const pasted cases[] = {
      {"a short comment", QStringLiteral("fine\nno shift"), QStringLiteral("fine\nno shift")},
      {"ten lines", ten_lines.join('\n'), ten_lines.mid(0, 8).join('\n')},
      {"700 characters", QString(700, QLatin1Char('x')), QString(600, QLatin1Char('x'))},
  };
  for (const pasted& c : cases) {
    SCOPED_TRACE(c.what);
    review_dialog dialog;
    dialog.comment_field().setPlainText(c.text);
    EXPECT_EQ(dialog.comment_field().toPlainText(), c.kept);
  }
}

TEST(report_review_cli, a_page_from_the_command_line_says_not_reviewed) {
  test::temp_folder folder;
  const test::program_run made =
      test::run_program(MAKE_SAMPLE_RECORDINGS, {q(folder.path("samples")), "120", "1"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<QString> recordings;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path("samples")))
    recordings.push_back(QString::fromStdString(entry.path().string()));
  ASSERT_EQ(recordings.size(), 1u);
  const std::string pdf = folder.path("cli.pdf");
  const test::program_run cli = test::run_program(
      MOTION_EXPORT_CLI,
      {"-q", "-o", q(folder.path("cli.txt")), "--report", q(pdf), recordings.front()});
  ASSERT_EQ(cli.status, 0) << cli.err;
  expect_not_reviewed(page_text(pdf));
}

}  // namespace
}  // namespace motion
