#pragma once

#include <QDialog>
#include <optional>

#include "report/report_review.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace motion {

// Asks the reviewer, before the session report is written, for their name, the outcome (within
// tolerance or action taken, with a line of text) and a comment: the page carries them typed in,
// with the time they were entered. Left empty, or without a name or an outcome, the page is
// written "Not reviewed"; the button and the line above it say which page will be written.
class review_dialog : public QDialog {
  Q_OBJECT

 public:
  explicit review_dialog(QWidget* parent = nullptr);

  QLineEdit& reviewer_field() { return *reviewer_; }
  QRadioButton& within_tolerance() { return *within_tolerance_; }
  QRadioButton& action_taken() { return *action_taken_; }
  QLineEdit& outcome_field() { return *outcome_; }
  QPlainTextEdit& comment_field() { return *comment_; }
  QPushButton& write_button() { return *write_; }
  const QLabel& hint() const { return *hint_; }

  // The review as typed, its `entered` the moment the dialog was accepted; empty where it is no
  // review (is_reviewed), so that nothing half typed goes onto a page that is not reviewed.
  report_review review() const;

  void accept() override;

  // The longest texts taken, so that the Review block always fits on a page.
  static constexpr int longest_name = 64;
  static constexpr int longest_outcome = 200;
  static constexpr int longest_comment = 600;
  static constexpr int most_comment_lines = 8;

 private:
  report_review typed() const;
  void follow_fields();
  void keep_comment_short();

  QLineEdit* reviewer_;
  QRadioButton* within_tolerance_;
  QRadioButton* action_taken_;
  QLineEdit* outcome_;
  QPlainTextEdit* comment_;
  QLabel* hint_;
  QPushButton* write_;
  std::string entered_;
};

// Shows the review dialog over `parent`: the review typed in (empty for none), or nothing where
// the user cancelled and no report is to be written.
std::optional<report_review> ask_for_review(QWidget* parent);

}  // namespace motion
