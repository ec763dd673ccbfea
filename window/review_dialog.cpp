/*
 * Builds the form for a report's review and turns its fields into a report_review. Each change of
 * a name or outcome field runs follow_fields, which reads the whole form through typed() and words
 * the button and hint to match. Accepting stamps the time into entered_, then closes the dialog;
 * ask_for_review calls review() after that, so the stamp is in what it returns.
 */
#include "window/review_dialog.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "report/local_time.h"

namespace motion {
namespace {

const QString write_reviewed = QStringLiteral("Write the reviewed report");
const QString write_unreviewed = QStringLiteral("Write without review");

}  // namespace

review_dialog::review_dialog(QWidget* parent)
    : QDialog(parent),
      reviewer_(new QLineEdit(this)),
      within_tolerance_(new QRadioButton(QStringLiteral("Within tolerance"), this)),
      action_taken_(new QRadioButton(QStringLiteral("Action taken"), this)),
      outcome_(new QLineEdit(this)),
      comment_(new QPlainTextEdit(this)),
      hint_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Review of the session report"));
  reviewer_->setObjectName("reviewer");
  reviewer_->setMaxLength(longest_name);
  within_tolerance_->setObjectName("within_tolerance");
  action_taken_->setObjectName("action_taken");
  auto* outcomes = new QButtonGroup(this);
  outcomes->addButton(within_tolerance_);
  outcomes->addButton(action_taken_);
  outcome_->setObjectName("outcome");
  outcome_->setMaxLength(longest_outcome);
  outcome_->setPlaceholderText(QStringLiteral("What is within tolerance, or the action taken"));
  comment_->setObjectName("comment");
  // Tab moves on to the next field instead of typing a tab into the comment.
  comment_->setTabChangesFocus(true);
  comment_->setFixedHeight(comment_->fontMetrics().lineSpacing() * 5 + 12);
  hint_->setObjectName("review_hint");
  hint_->setWordWrap(true);
  hint_->setTextFormat(Qt::PlainText);

  auto* intro = new QLabel(
      QStringLiteral("The review goes onto the report's page as typed here, with the time it is "
                     "entered. Left empty, the page says \"Not reviewed\" and keeps its lines to "
                     "sign by hand; only a reviewed report is filed in the archive."),
      this);
  intro->setWordWrap(true);
  auto* outcome_choice = new QHBoxLayout;
  outcome_choice->addWidget(within_tolerance_);
  outcome_choice->addWidget(action_taken_);
  outcome_choice->addStretch(1);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Reviewer's name"), reviewer_);
  fields->addRow(QStringLiteral("Outcome"), outcome_choice);
  fields->addRow(QString(), outcome_);
  fields->addRow(QStringLiteral("Comment"), comment_);

  auto* buttons = new QDialogButtonBox(this);
  write_ = buttons->addButton(write_unreviewed, QDialogButtonBox::AcceptRole);
  write_->setObjectName("write_report");
  // As wide as its longer text: the button does not jump while the fields are filled in.
  const int text_width = std::max(write_->fontMetrics().horizontalAdvance(write_reviewed),
                                  write_->fontMetrics().horizontalAdvance(write_unreviewed));
  write_->setMinimumWidth(text_width + 2 * write_->fontMetrics().averageCharWidth() + 16);
  buttons->addButton(QDialogButtonBox::Cancel);
  // accept is virtual, so this connection reaches review_dialog::accept and its time stamp
  // although it names QDialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(fields);
  layout->addWidget(hint_);
  layout->addWidget(buttons);

  // Connected once write_ and hint_ exist, because follow_fields sets the text of both and write_
  // has no value before its button is made.
  connect(reviewer_, &QLineEdit::textChanged, this, &review_dialog::follow_fields);
  connect(outcome_, &QLineEdit::textChanged, this, &review_dialog::follow_fields);
  connect(outcomes, &QButtonGroup::buttonToggled, this, &review_dialog::follow_fields);
  connect(comment_, &QPlainTextEdit::textChanged, this, &review_dialog::keep_comment_short);
  // No field has changed yet, so no signal has set the first wording of the button and hint.
  follow_fields();
  resize(520, sizeHint().height());
}

report_review review_dialog::typed() const {
  report_review review;
  // Runs of spaces become one and those at the ends go, so "  A   B " gives "A B" and a name of
  // spaces alone counts as missing.
  review.reviewer = reviewer_->text().simplified().toStdString();
  review.outcome = within_tolerance_->isChecked() ? review_outcome::within_tolerance
                   : action_taken_->isChecked()   ? review_outcome::action_taken
                                                  : review_outcome::none;
  review.outcome_text = outcome_->text().simplified().toStdString();
  // Line breaks stay as the reviewer wrote them; spaces and empty lines at the ends go.
  review.comment = comment_->toPlainText().trimmed().toStdString();
  // Empty until the dialog is accepted, so the calls made while the fields are filled in carry no
  // time.
  review.entered = entered_;
  return review;
}

report_review review_dialog::review() const {
  const report_review review = typed();
  // All or nothing: a comment typed without a name is dropped together with the rest.
  return is_reviewed(review) ? review : report_review{};
}

void review_dialog::accept() {
  // Stamped before the base call, which ends exec() and lets the caller read the review.
  entered_ = local_time_text(QDateTime::currentDateTime());
  QDialog::accept();
}

// The button and the hint say which page will be written, as the fields are filled in.
void review_dialog::follow_fields() {
  const report_review review = typed();
  const bool reviewed = is_reviewed(review);
  write_->setText(reviewed ? write_reviewed : write_unreviewed);
  QString hint;
  if (!reviewed) {
    // At most two entries are joined, since a missing outcome and a missing action text exclude
    // each other: with no name and no outcome the hint begins "Without the reviewer's name and an
    // outcome".
    QStringList missing;
    if (review.reviewer.empty()) missing << QStringLiteral("the reviewer's name");
    if (review.outcome == review_outcome::none) missing << QStringLiteral("an outcome");
    if (review.outcome == review_outcome::action_taken && review.outcome_text.empty())
      missing << QStringLiteral("the action taken, in the line below the outcome");
    hint = QStringLiteral("Without %1 the page is written \"Not reviewed\".")
               .arg(missing.join(QStringLiteral(" and ")));
  }
  hint_->setText(hint);
  hint_->setVisible(!hint.isEmpty());
}

// A comment longer than the page's Review block holds is cut where it goes beyond it.
void review_dialog::keep_comment_short() {
  const QString text = comment_->toPlainText();
  // Length is cut first, line breaks counted, and the lines are counted in what is left. Enter at
  // the end of the eighth line makes a ninth, empty one, which the join drops again.
  QString kept = text.left(longest_comment);
  const QStringList lines = kept.split(QLatin1Char('\n'));
  if (lines.size() > most_comment_lines)
    kept = lines.mid(0, most_comment_lines).join(QLatin1Char('\n'));
  // setPlainText below emits textChanged and so enters this function again; the second pass finds
  // nothing to cut and ends here. Returning early also leaves the cursor and undo history alone
  // while the comment fits.
  if (kept == text) return;
  comment_->setPlainText(kept);
  // Replacing the text puts the cursor at the start, and typing would go on there.
  comment_->moveCursor(QTextCursor::End);
}

// Two results must be kept apart: nullopt stops the report, while an empty review still has it
// written, as not reviewed.
std::optional<report_review> ask_for_review(QWidget* parent) {
  review_dialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.review();
}

}  // namespace motion
