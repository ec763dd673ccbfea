#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/site_config.h"
#include "export/file_rows.h"
#include "export/motion_table.h"
#include "figures/motion_figures.h"
#include "report/report_review.h"
#include "session/report_filing.h"
#include "waveform/motion_channels.h"
#include "waveform/recording_identity.h"

class QMainWindow;

namespace motion {

class archive_worker;

// What the trace window shows when a report is written: the figures' tolerance and reference, and
// the selection between cursors A and B (both, or none).
struct shown_for_report {
  double tolerance = default_tolerance;
  figure_reference reference = figure_reference::first_second;
  std::optional<std::size_t> cursor_a, cursor_b;
};

// The trace window's Report button and what follows it: the session report written after its
// review, and, for recordings fetched from an archive, offered for filing there and filed on a
// thread of its own. Its boxes and status bar words are the window's; the window keeps the view.
class report_actions : public QObject {
  Q_OBJECT

 public:
  // `df`, `chs`, `files` and `identities` are the window's and outlive this; `shown` tells what
  // the window shows at the moment a report is written.
  report_actions(QMainWindow& window, const motion_table& df,
                 const std::vector<matched_channel>& chs, const std::vector<file_rows>& files,
                 double sampling_frequency, const std::vector<recording_identity>& identities,
                 std::function<shown_for_report()> shown);
  ~report_actions() override;

  // The Report button: the review, then the file to write, then the report, then the offer to
  // file it where the recordings came from an archive.
  void write_report();
  // As trace_window::write_report_to.
  bool write_report_to(const QString& path, const report_review& review);
  // As trace_window::file_reports_in and trace_window::file_report.
  void file_reports_in(archive_settings archive);
  void file_report(const QString& path);
  // The word that a report has been filed goes with the report and the recordings it was said of.
  void clear_filed_word();

 signals:
  // The filing of a report has ended: filed, or not and why.
  void report_filed(bool filed, const QString& words);

 private:
  // Says, in a box, that no report is made of several patients' recordings, where they are.
  bool refuse_report_of_several_patients();
  void offer_filing(const QString& path);
  void report_filing_ended(bool filed, const QString& words);

  QMainWindow& window_;
  const motion_table& df_;
  const std::vector<matched_channel>& chs_;
  const std::vector<file_rows>& files_;
  double sampling_frequency_;
  const std::vector<recording_identity>& identities_;
  std::function<shown_for_report()> shown_;
  QString first_file_;
  std::optional<archive_settings> archive_;
  // The report the window wrote last: only that page, reviewed, is filed, and from the bytes
  // written, whatever the file holds by then.
  struct written_report {
    QString path;
    std::string pdf;
    report_review review;
    std::optional<report_for_filing> document;  // once made for the user to confirm
  };
  std::optional<written_report> written_;
  bool filed_word_shown_ = false;  // the status bar says a report has been filed
  // Last, so that it lets go of this before anything it reports to is gone.
  std::unique_ptr<archive_worker> filing_;
};

// The report suggested first: beside the text file, named after it ("run_1.txt" gives
// "run_1_report.pdf").
QString suggested_report_path(const QString& first_file);

}  // namespace motion
