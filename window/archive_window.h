#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_client.h"
#include "window/archive_worker.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace motion {

// The question the window's fields ask: the patient ID as typed (as patient_id_as_asked takes it)
// and the dates of the ends that are ticked, as YYYYMMDD. Throws archive_error, before anything is
// asked, for an empty patient ID, one with a pattern character, or a range that ends before it
// begins.
recording_query query_of(const QString& patient_id, std::optional<QDate> from,
                         std::optional<QDate> to);

// A DICOM date (YYYYMMDD) or date and time (YYYYMMDDHHMMSS...) as people read it:
// "2024-03-05" or "2024-03-05 14:07:09"; anything else as it is.
QString readable_date_time(const std::string& dicom);

// Where fetched recordings go unless the user picks another folder: "motion-export" in the user's
// Documents (home where there is none). A program started from a menu or shortcut has a working
// folder the user never chose (the install folder, system32, home), often one they cannot write
// to; Documents is where people look for what a program made for them.
QString default_fetch_folder();

// The archive window: a patient's waveform recordings in one archive, found by patient ID and an
// optional date range, listed with --list's columns, each with a tick box; the ticked ones are
// fetched into a folder the user can change, with a progress bar and Cancel, and handed on with
// `fetched`. Archive calls run on a thread of their own: the window stays responsive, and says in
// words what went wrong. Closing it while a fetch runs cancels the fetch.
class archive_window : public QWidget {
  Q_OBJECT

 public:
  archive_window(archive_settings archive, const QString& patient_id, QWidget* parent = nullptr);
  ~archive_window() override;

  QLineEdit& patient_field() { return *patient_; }
  QCheckBox& from_ticked() { return *from_ticked_; }
  QDateEdit& from_date() { return *from_; }
  QCheckBox& to_ticked() { return *to_ticked_; }
  QDateEdit& to_date() { return *to_; }
  QTableWidget& table() { return *table_; }
  QPushButton& search_button() { return *search_; }
  QPushButton& fetch_button() { return *fetch_; }
  QPushButton& cancel_button() { return *cancel_; }
  QProgressBar& progress() { return *progress_; }
  // The last word of the window: what was found or fetched, or what went wrong.
  QLabel& message() { return *message_; }

  // The query of the fields as they stand (query_of).
  recording_query query() const;
  // Fills the table, every row ticked.
  void show_recordings(std::vector<archived_recording> found);
  // The ticked rows' recordings, in the order of their recording start.
  std::vector<archived_recording> ticked_recordings() const;
  QString folder() const { return folder_; }
  void set_folder(const QString& folder);
  // Whether a search or fetch is under way.
  bool busy() const { return busy_; }

  void search();
  void fetch();
  // Asks the running fetch to stop: the archive is told, and nothing half-written stays.
  void cancel();
  void choose_folder();
  // Says `text` in the window's message line, in red for a failure.
  void say(const QString& text, bool failure = false);

 signals:
  // The fetched recordings' files (UTF-8 paths), in the order of their recording start.
  void fetched(const std::vector<std::string>& paths);
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* query_row();
  QWidget* folder_row();
  QWidget* fetch_row();
  void add_table();
  void set_busy(bool busy);
  void update_fetch_button();
  void start_work(std::function<void(const archive_worker::report&)> work);
  void search_done(std::vector<archived_recording> found, const recording_query& asked);
  // The fetch has failed for `words`, or been let go of after a cancel (no words).
  void fetch_failed(const QString& words);
  void fetch_done(const std::vector<std::string>& paths);

  archive_settings archive_;
  std::vector<archived_recording> found_;
  QString folder_;
  bool busy_ = false;
  std::shared_ptr<cancel_flag> cancel_flag_;
  QLineEdit* patient_;
  QCheckBox* from_ticked_;
  QDateEdit* from_;
  QCheckBox* to_ticked_;
  QDateEdit* to_;
  QPushButton* search_;
  QTableWidget* table_;
  QLabel* folder_shown_;
  QPushButton* change_folder_;
  QProgressBar* progress_;
  QPushButton* fetch_;
  QPushButton* cancel_;
  QLabel* message_;
  archive_worker worker_;  // last: let go of before the widgets go
};

}  // namespace motion
