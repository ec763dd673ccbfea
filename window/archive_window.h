#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_connection.h"
#include "window/archive_worker.h"

class QCheckBox;
class QComboBox;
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

// What a recording is, by its SOP class, in words ("Respiratory waveform", "12-lead ECG"), and
// whether a recording of that class can hold the motion channels at all. A class the table does
// not know is shown as its UID and taken to be able to.
struct recording_kind {
  QString words;
  bool can_hold_motion_channels = true;
};
recording_kind kind_of(const std::string& sop_class_uid);

// Where fetched recordings go unless the user picks another folder: "motion-export" in the user's
// Documents (home where there is none). A program started from a menu or shortcut has a working
// folder the user never chose (the install folder, system32, home), often one they cannot write
// to; Documents is where people look for what a program made for them.
QString default_fetch_folder();

// The archive window: a patient's waveform recordings in one of the site's archives (chosen at the
// top), found by patient ID and an optional date range, listed with --list's columns, their kind
// and whether they are in the fetch folder already, each with a tick box; the ticked ones are
// fetched into a folder the user can change, with a progress bar and Cancel, and handed on with
// `fetched`. Archive calls run on a thread of their own: the window stays responsive, and says in
// words what went wrong. Closing it while a fetch runs cancels the fetch.
class archive_window : public QWidget {
  Q_OBJECT

 public:
  // The table's columns, in their order.
  enum column : int {
    patient_id_column,
    patient_name_column,
    study_date_column,
    study_description_column,
    series_description_column,
    recording_start_column,
    kind_column,
    fetched_column,
    sop_instance_uid_column,
    column_count
  };

  archive_window(archive_settings archive, const QString& patient_id, QWidget* parent = nullptr);
  // The window of the first of `archives`, the others offered in its choice; `note` is its first
  // word in the message line, in red: why there is none (and where the administrator configures
  // them: nothing can be searched then), or which archives of the file are not offered.
  archive_window(std::vector<archive_settings> archives, const QString& patient_id,
                 const QString& note = {}, QWidget* parent = nullptr);
  ~archive_window() override;

  // The archive searched and fetched from (the one chosen); none when none is configured.
  const archive_settings* archive() const;
  // How the chosen archive is reached for a search or a fetch: open_archive unless a test gives
  // its fake.
  void open_archives_with(archive_opener opener) { open_ = std::move(opener); }
  QComboBox& archive_choice() { return *archive_choice_; }
  QLineEdit& patient_field() { return *patient_; }
  QCheckBox& from_ticked() { return *from_ticked_; }
  QDateEdit& from_date() { return *from_; }
  QCheckBox& to_ticked() { return *to_ticked_; }
  QDateEdit& to_date() { return *to_; }
  QTableWidget& table() { return *table_; }
  QPushButton& search_button() { return *search_; }
  QPushButton& tick_all_button() { return *tick_all_; }
  QPushButton& tick_none_button() { return *tick_none_; }
  // How many rows are ticked, and how many of those are in the folder already.
  QLabel& ticked_count() { return *ticked_count_; }
  QPushButton& fetch_button() { return *fetch_; }
  QPushButton& cancel_button() { return *cancel_; }
  QProgressBar& progress() { return *progress_; }
  // The last word of the window: what was found or fetched, or what went wrong.
  QLabel& message() { return *message_; }

  // The query of the fields as they stand (query_of).
  recording_query query() const;
  // Fills the table in the order found, every row ticked whose kind can hold motion channels.
  void show_recordings(std::vector<archived_recording> found);
  // The ticked rows' recordings, in the order of their recording start.
  std::vector<archived_recording> ticked_recordings() const;
  // How many of the ticked ones a fetch would fetch: those not in the folder already.
  std::size_t to_fetch() const;
  // The row that shows the recording with `sop_instance_uid` now (the table may be sorted), or -1.
  int row_of(const std::string& sop_instance_uid) const;
  void tick_all(bool ticked);
  // Names the fetched `paths` that were left out of the export as they have not the three motion
  // channels (and were deleted): in their rows, unticked, and in the message line.
  void left_out(const std::vector<std::string>& paths, bool nothing_exported);
  // While the fetched recordings' traces are shown in a window of their own, this one stays in
  // sight, saying what it said, but takes no search or fetch.
  void set_traces_shown(bool shown);
  QString folder() const { return folder_; }
  void set_folder(const QString& folder);
  // Whether a search or fetch is under way.
  bool busy() const { return busy_; }

  void search();
  void fetch();
  // Asks the running fetch to stop: the archive is told, and nothing half-written stays. A
  // running search is let go of at once.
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
  QWidget* archive_row();
  QWidget* query_row();
  QWidget* ticks_row();
  QWidget* folder_row();
  QWidget* fetch_row();
  void add_table();
  void set_busy(bool busy);
  void update_fetch_button();
  void choose_archive(int index);
  // Which of the recordings shown are in the fetch folder now, and their rows' Fetched column.
  void look_in_folder();
  void show_fetched_state(std::size_t index);
  void fit_to_the_table();
  // The recording shown in `row`.
  std::size_t index_at(int row) const;
  void start_work(std::function<void(const archive_worker::report&)> work);
  void search_done(std::vector<archived_recording> found, const recording_query& asked);
  // The fetch has failed for `words`, or been let go of after a cancel (no words).
  void fetch_failed(const QString& words);
  // The fetched recordings' SOP instance UIDs and paths, in the order of their recording start.
  void fetch_done(const std::vector<std::pair<std::string, std::string>>& done);

  void search_cancelled();

  std::vector<archive_settings> archives_;
  archive_opener open_ = open_archive;
  std::size_t chosen_ = 0;
  std::vector<archived_recording> found_;
  // By recording, as found_: in the fetch folder; fetched and left out for want of motion channels.
  std::vector<bool> in_folder_, left_out_;
  QString folder_;
  bool busy_ = false;
  bool searching_ = false;
  bool traces_shown_ = false;
  unsigned searches_ = 0;
  std::size_t already_there_ = 0;  // of the fetch under way: ticked and in the folder already
  // The last fetch's files, with their recordings' SOP instance UIDs.
  std::map<std::string, std::string> uid_of_path_;
  std::shared_ptr<cancel_flag> cancel_flag_;
  std::shared_ptr<cancel_flag> search_cancel_;  // of the search under way
  QComboBox* archive_choice_;
  QLineEdit* patient_;
  QCheckBox* from_ticked_;
  QDateEdit* from_;
  QCheckBox* to_ticked_;
  QDateEdit* to_;
  QPushButton* search_;
  QTableWidget* table_;
  QPushButton* tick_all_;
  QPushButton* tick_none_;
  QLabel* ticked_count_;
  QLabel* folder_shown_;
  QPushButton* change_folder_;
  QProgressBar* progress_;
  QPushButton* fetch_;
  QPushButton* cancel_;
  QLabel* message_;
  archive_worker worker_;  // last: let go of before the widgets go
};

}  // namespace motion
