// The trace window's report and filing actions (see report_actions.h).

#include "window/report_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <exception>
#include <utility>

#include "files/export_error.h"
#include "files/file_name.h"
#include "report/session_report.h"
#include "session/output_name.h"
#include "session/report_job.h"
#include "window/archive_worker.h"
#include "window/review_dialog.h"
#include "window/wait_cursor.h"

namespace motion {

// Writes the session report as a PDF and, when an archive is set, files a reviewed one there.
// Control runs from write_report through the review and the choice of path to write_report_to,
// then to offer_filing and file_report, and every filing attempt that fails or succeeds ends in
// report_filing_ended. The steps share written_, the last report written with its bytes, review
// and prepared document, so a report must be written before it can be filed. Sending runs on an
// archive_worker thread, whose outcome comes back as a step queued to this object's thread.
QString suggested_report_path(const QString& first_file) {
  // The text file lies beside the first file, named after it: the report takes the same name.
  return QString::fromStdString(with_extension(first_file.toStdString(), "_report.pdf"));
}

report_actions::report_actions(QMainWindow& window, const motion_table& df,
                               const std::vector<matched_channel>& chs,
                               const std::vector<file_rows>& files, double sampling_frequency,
                               const std::vector<recording_identity>& identities,
                               std::function<shown_for_report()> shown)
    : window_(window),
      df_(df),
      chs_(chs),
      files_(files),
      sampling_frequency_(sampling_frequency),
      identities_(identities),
      shown_(std::move(shown)),
      first_file_(files.empty() ? QString() : QString::fromStdString(files.front().path)) {}

// Destroying filing_ waits up to archive_worker::close_wait, ten seconds, for a filing under way,
// then drops whatever it would still report. The work uses this object only inside reported steps,
// so a thread that runs on longer does not reach it.
report_actions::~report_actions() = default;

// Without an archive, write_report stops once the file is written, and file_report returns without
// a word.
void report_actions::file_reports_in(archive_settings archive) { archive_ = std::move(archive); }

bool report_actions::refuse_report_of_several_patients() {
  const std::string refusal = several_patients_problem(identities_);
  if (refusal.empty()) return false;
  QString words = QString::fromStdString(refusal);
  // The refusal is known not to be empty here, so there is a first letter to raise.
  words[0] = words[0].toUpper();
  QMessageBox::warning(&window_, "Write the session report", words + '.');
  return true;
}

void report_actions::write_report() {
  if (refuse_report_of_several_patients()) return;
  // The review first: it is of the traces and figures the window shows, and goes onto the page.
  const std::optional<report_review> review = ask_for_review(&window_);
  // A review that was broken off gives no value and ends the action before a path is asked for,
  // with no file touched.
  if (!review) return;
  const QString path =
      QFileDialog::getSaveFileName(&window_, "Write the session report",
                                   suggested_report_path(first_file_), "PDF documents (*.pdf)");
  // The order of the conditions matters: offer_filing reads both written_ and archive_ unchecked,
  // and written_ is of this path only after write_report_to has returned true.
  if (!path.isEmpty() && write_report_to(path, *review) && archive_) offer_filing(path);
}

bool report_actions::write_report_to(const QString& path, const report_review& review) {
  // Asked again although write_report has asked, as this method can be called without it.
  if (refuse_report_of_several_patients()) return false;
  std::string pdf;
  try {
    // Local to the try block, so it is gone before the catch block opens its box.
    const wait_cursor waiting;
    // Taken at the time of writing, after the dialogs, so the tolerance, reference and cursors on
    // the page come from one and the same state of the window.
    const shown_for_report shown = shown_();
    session_report_job job = report_job_for(df_, chs_, files_, sampling_frequency_,
                                            output_file_for(first_file_.toStdString()),
                                            {shown.tolerance, shown.reference, "motion-export",
                                             QDir::toNativeSeparators(path).toStdString()});
    job.cursor_a = shown.cursor_a;
    job.cursor_b = shown.cursor_b;
    job.review = review;
    pdf = write_session_report(job);
  } catch (...) {
    // Out of memory or a thread not to be had as much as a file that cannot be written: the
    // window says so and goes on, as it does for each.
    QMessageBox::warning(&window_, "Write the session report",
                         QStringLiteral("The report could not be written.\n%1")
                             .arg(QString::fromStdString(words_of(std::current_exception()))));
    return false;
  }
  // A new page: what the status bar said of an earlier one is no longer of what was written.
  clear_filed_word();
  // Reached only on success. The document stays empty until offer_filing prepares it, and
  // replacing written_ also drops the document of the report before.
  written_ = written_report{path, std::move(pdf), review, std::nullopt};
  return true;
}

namespace {

std::vector<std::string> paths_of(const std::vector<file_rows>& files) {
  std::vector<std::string> paths;
  for (const file_rows& file : files) paths.push_back(file.path);
  return paths;
}

}  // namespace

// The report is written: a reviewed one can go to the archive the recordings came from, once the
// user has seen whom and which study the archive will file it under. Filing is never the default:
// Enter closes the box.
void report_actions::offer_filing(const QString& path) {
  const QString written =
      QStringLiteral("The report has been written to %1.").arg(QDir::toNativeSeparators(path));
  const QString archive_name = QString::fromStdString(archive_->name);
  QMessageBox offer(QMessageBox::Question, "Write the session report", QString(),
                    QMessageBox::NoButton, &window_);
  QPushButton* file = offer.addButton(QStringLiteral("File in archive"), QMessageBox::AcceptRole);
  QPushButton* close = offer.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
  offer.setDefaultButton(close);
  // Escape or closing the box counts as Close, so neither can file anything.
  offer.setEscapeButton(close);
  if (!is_reviewed(written_->review)) {
    offer.setIcon(QMessageBox::Information);
    offer.setText(written + QStringLiteral("\n\nIt is not reviewed, and only a reviewed report is "
                                           "filed in the archive %1. To file it, write the "
                                           "report again with the reviewer's name and the "
                                           "outcome.")
                                .arg(archive_name));
    // The button stays visible but disabled, and the return below keeps this path from ever
    // reaching file_report.
    file->setEnabled(false);
    offer.exec();
    return;
  }
  try {
    const wait_cursor waiting;
    // Prepared before the question, since the patient and study shown in the box are read from it.
    // Keeping it in written_ makes file_report send the very document the user agreed to.
    written_->document = make_report_for_filing(QDir::toNativeSeparators(path).toStdString(),
                                                written_->pdf, paths_of(files_));
  } catch (...) {
    report_filing_ended(false, QString::fromStdString(words_of(std::current_exception())));
    return;
  }
  offer.setText(written + QStringLiteral("\n\nThe recordings came from the archive %1. File the "
                                         "report there, under this patient and in this study?")
                              .arg(archive_name));
  offer.setInformativeText(QStringLiteral("Patient: %1\nStudy: %2")
                               .arg(QString::fromStdString(written_->document->patient),
                                    QString::fromStdString(written_->document->study)));
  offer.exec();
  if (offer.clickedButton() == file) file_report(path);
}

void report_actions::file_report(const QString& path) {
  if (!archive_) return;
  // Only the last report written can be filed: after writing a.pdf and then b.pdf, asking for
  // a.pdf is refused. The paths are compared as given, before their separators are made native.
  if (!written_ || written_->path != path || !is_reviewed(written_->review)) {
    report_filing_ended(false, QStringLiteral("Only a reviewed report is filed, and %1 is not the "
                                              "reviewed report this window wrote last.")
                                   .arg(QDir::toNativeSeparators(path)));
    return;
  }
  // Made at the first filing and kept, so that its one-call-at-a-time rule holds across reports.
  if (!filing_) filing_ = std::make_unique<archive_worker>(*this);
  const QString archive_name = QString::fromStdString(archive_->name);
  // The archive, bytes, document and paths are captured as copies, because the window can write
  // another report and replace written_ while the thread is still sending this one.
  const auto work = [this, archive = *archive_, pdf = QDir::toNativeSeparators(path).toStdString(),
                     bytes = written_->pdf, document = written_->document,
                     recording_files = paths_of(files_)](const archive_worker::report& report) {
    try {
      file_report_in_archive(
          *open_archive(archive),
          document ? *document : make_report_for_filing(pdf, bytes, recording_files));
      report([this] { report_filing_ended(true, {}); });
    } catch (...) {
      // The words are made in the capture, while the exception is still being handled: by the time
      // the queued step runs on the window's thread, current_exception would give nothing.
      report([this, words = QString::fromStdString(words_of(std::current_exception()))] {
        report_filing_ended(false, words);
      });
    }
  };
  try {
    if (!filing_->start(work)) {
      report_filing_ended(false, QStringLiteral("An earlier report is still being filed."));
      return;
    }
  } catch (...) {
    report_filing_ended(false, QString::fromStdString(words_of(std::current_exception())));
    return;
  }
  // Shown after the start without risk of covering the outcome: that is queued to this thread and
  // cannot run before this method has returned.
  window_.statusBar()->showMessage(
      QStringLiteral("Filing the report in the archive %1\u2026").arg(archive_name));
}

void report_actions::report_filing_ended(bool filed, const QString& words) {
  const QString archive_name = QString::fromStdString(archive_->name);
  if (filed) {
    window_.statusBar()->showMessage(
        QStringLiteral("The report has been filed in the archive %1.").arg(archive_name));
    // Lets clear_filed_word know that there is a success message to take away when the next report
    // is written.
    filed_word_shown_ = true;
  } else {
    window_.statusBar()->showMessage(
        QStringLiteral("The report has not been filed in the archive %1.").arg(archive_name));
    auto* box = new QMessageBox(QMessageBox::Warning, "File the report in the archive",
                                QStringLiteral("The report has not been filed in the archive "
                                               "%1.\n%2")
                                    .arg(archive_name, words),
                                QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opens without waiting, so report_filed below is emitted while the box may still be on
    // screen; the box deletes itself when closed.
    box->open();
  }
  emit report_filed(filed, words);
}

// The word that a report has been filed is of the report and the recordings it was said of.
void report_actions::clear_filed_word() {
  if (filed_word_shown_) window_.statusBar()->clearMessage();
  filed_word_shown_ = false;
}

}  // namespace motion
