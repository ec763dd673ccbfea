// The archive window against a real archive: an Orthanc on loopback (tests/archive/orthanc.py)
// holding two sample recordings. The window finds them, fetches them into a folder of the test's
// and exports them as motion-export-cli exports the same files; a cancelled fetch leaves no file;
// an archive that is not there is said in the window, which stays usable.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/archive_session.h"
#include "archive/archive_client.h"
#include "session/export_run.h"
#include "tests/program_run.h"
#include "tests/test_files.h"
#include "tests/trace_test_support.h"
#include "tools/waveform_writer.h"
#include "waveform/recording_identity.h"
#include "window/archive_window.h"
#include "window/review_dialog.h"
#include "window/trace_window.h"

namespace motion {
namespace {

constexpr int answer_wait_ms = 60000;  // an archive's answer on a busy machine
const QString sample_patient = QStringLiteral("SAMPLE-0001");

// Starts orthanc.py's Orthanc with the files uploaded, prints its DICOM port and AE title, answers
// each line of its input with the PDF documents the archive holds, and stops Orthanc when its
// input ends.
constexpr const char* launcher = R"(
import sys
sys.path.insert(0, sys.argv[1])
from orthanc import Orthanc
with Orthanc(sys.argv[2]) as pacs:
    for path in sys.argv[3:]:
        pacs.upload(path)
    print(pacs.dicom_port, pacs.aet, flush=True)
    for line in sys.stdin:  # each line asks for the PDF documents held: count, then each's patient
        held = [pacs.tags(instance["ID"]) for instance in pacs.instances()]
        pdfs = [t for t in held if t.get("SOPClassUID") == "1.2.840.10008.5.1.4.1.1.104.1"]
        print(len(pdfs), *[t.get("PatientID", "") for t in pdfs], flush=True)
)";

// One Orthanc for a test, stopped at the end (its input closed; killed after 20 s).
class test_archive {
 public:
  test_archive(const std::string& workdir, const QStringList& files) {
    process_.start("python3", QStringList{"-c", launcher, MOTION_ARCHIVE_HARNESS,
                                          QString::fromStdString(workdir)} +
                                  files);
    const QStringList answer = next_line().split(' ');
    if (answer.size() != 2) return;
    settings_.name = "TESTPACS";
    settings_.host = "127.0.0.1";
    settings_.port = answer[0].toInt();
    settings_.called_ae = answer[1].toStdString();
    settings_.calling_ae = "MOTIONREVIEW";
    settings_.timeout_seconds = 20;
  }
  ~test_archive() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(20000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool started() const { return settings_.port > 0; }
  // The patient IDs of the PDF documents the archive holds, one each.
  QStringList pdf_documents() {
    process_.write("pdfs\n");
    const QString line = next_line();
    QStringList answer = line.split(' ', Qt::SkipEmptyParts);
    if (answer.isEmpty()) return {"(no answer)"};
    answer.removeFirst();
    return answer;
  }
  const archive_settings& settings() const { return settings_; }
  QString log() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  // The launcher's next line, simplified; empty when none comes in time.
  QString next_line() {
    QDeadlineTimer deadline(answer_wait_ms);
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() != QProcess::NotRunning)
      process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).simplified() : QString();
  }

  QProcess process_;
  archive_settings settings_;
};

// A loopback port that nothing listens on now (the system's choice).
int free_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(probe);
  return port;
}

// Every file under `folder`, sorted.
std::vector<std::string> files_under(const std::string& folder) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(folder)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

template <typename T>
T* top_level() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

class archive_window_orthanc_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::program_run made = test::run_program(
        MAKE_SAMPLE_RECORDINGS, {QString::fromStdString(folder_.path("samples")), "600", "2"});
    ASSERT_EQ(made.status, 0) << made.err;
    QStringList samples;
    for (const std::string& file : files_under(folder_.path("samples"))) {
      samples << QString::fromStdString(file);
      samples_.push_back(file);
    }
    ASSERT_EQ(samples.size(), 2);
    for (const std::string& more : more_recordings()) samples << QString::fromStdString(more);
    archive_ = std::make_unique<test_archive>(folder_.path("orthanc"), samples);
    ASSERT_TRUE(archive_->started()) << archive_->log().toStdString();
  }

  // Recordings the archive holds besides the two samples.
  virtual std::vector<std::string> more_recordings() { return {}; }

  // What a whole session did: the recordings fetched, the trace window's title, and the archive
  // window's last words once it came back.
  struct session_seen {
    std::vector<std::string> fetched;
    std::string traces_title;
    QString said;
    bool back = false;
    // The archive window while the traces showed: in sight, what it said, its Fetched column
    // by SOP instance UID, and whether it took a search.
    bool beside_traces = false;
    QString said_beside_traces;
    std::map<std::string, QString> fetched_beside_traces;
    bool searchable_beside_traces = true;
  };
  // The archive session as a user goes through it: the sample patient searched, all `rows`
  // recordings fetched into `into`, the trace window closed, then the archive window. The session
  // runs its own loop: the test steps through it from a timer, all within a bound.
  session_seen run_session(const std::string& into, int rows) {
    session_seen seen;
    QTimer step;
    step.setInterval(50);
    QObject::connect(&step, &QTimer::timeout, [&] {
      auto* window = top_level<archive_window>();
      if (auto* traces = top_level<trace_window>()) {
        seen.traces_title = traces->windowTitle().toStdString();
        if (window && seen.said_beside_traces.isEmpty()) {
          seen.beside_traces = true;
          seen.said_beside_traces = window->message().text();
          seen.searchable_beside_traces = window->search_button().isEnabled();
          QTableWidget& table = window->table();
          for (int row = 0; row < table.rowCount(); ++row)
            seen.fetched_beside_traces
                [table.item(row, archive_window::sop_instance_uid_column)->text().toStdString()] =
                table.item(row, archive_window::fetched_column)->text();
        }
        traces->close();
      } else if (!window || window->busy()) {
        return;
      } else if (window->patient_field().text() != sample_patient) {
        window->set_folder(QString::fromStdString(into));
        window->patient_field().setText(sample_patient);
        window->search();
      } else if (window->table().rowCount() == rows && seen.fetched.empty()) {
        QObject::connect(window, &archive_window::fetched,
                         [&](const std::vector<std::string>& paths) { seen.fetched = paths; });
        window->fetch();
      } else if (!seen.fetched.empty() && !seen.traces_title.empty()) {
        seen.back = true;
        seen.said = window->message().text();
        window->close();
      }
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] {
      for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    });
    step.start();
    bound.start(3 * answer_wait_ms);
    run_archive_session({archive_->settings()}, QString(), std::cout);
    EXPECT_TRUE(bound.isActive()) << "the session did not end in time";
    return seen;
  }

  // Searches the sample patient in `window` and waits for the answer.
  void search(archive_window& window) {
    window.patient_field().setText(sample_patient);
    QTest::mouseClick(&window.search_button(), Qt::LeftButton);
    ASSERT_TRUE(window.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  }

  test::temp_folder folder_;
  std::vector<std::string> samples_;
  std::unique_ptr<test_archive> archive_;
};

// Clicks the button `text` of the message box that shows next, from the event loop it runs, and
// keeps what the box said: its words, its default button, whether the button was enabled. A
// disabled button cannot be clicked: the box is then closed with `otherwise`.
class box_answer {
 public:
  explicit box_answer(const QString& text, const QString& otherwise = QStringLiteral("Close")) {
    look_.setInterval(20);
    QObject::connect(&look_, &QTimer::timeout, [this, text, otherwise] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || answered_) return;
      said_ = box->text() + QLatin1Char('\n') + box->informativeText();
      if (box->defaultButton()) default_button_ = box->defaultButton()->text();
      QAbstractButton* wanted = nullptr;
      QAbstractButton* other = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) wanted = button;
        if (button->text() == otherwise) other = button;
      }
      if (!wanted && !other) return;
      answered_ = true;
      enabled_ = wanted && wanted->isEnabled();
      (enabled_ ? wanted : other)->click();
    });
    look_.start();
  }
  // Whether the box showed and was answered, with `text` or, disabled there, `otherwise`.
  bool answered() const { return answered_; }
  // Whether `text` was there to be clicked, and was.
  bool clicked() const { return answered_ && enabled_; }
  const QString& said() const { return said_; }
  const QString& default_button() const { return default_button_; }

 private:
  QTimer look_;
  bool answered_ = false;
  bool enabled_ = false;
  QString said_;
  QString default_button_;
};

// A review as a reviewer types it in.
report_review a_review() {
  report_review review;
  review.reviewer = "Dr. Anna Gross";
  review.outcome = review_outcome::within_tolerance;
  review.outcome_text = "all axes within 2 mm";
  return review;
}

// The trace window of `files` as the archive session shows it.
struct traces_of {
  traces_of(const std::vector<std::string>& files, const archive_settings& archive)
      : run(run_export(files, quiet)), window(run.df, run.chs, run.files, run.sampling_frequency) {
    window.file_reports_in(archive);
  }
  std::ostringstream quiet;
  export_result run;
  trace_window window;
};

TEST_F(archive_window_orthanc_test, fetches_and_exports_as_the_command_line_does) {
  const std::string fetched_into = folder_.path("fetched");
  const session_seen seen = run_session(fetched_into, 2);
  EXPECT_TRUE(seen.back);
  EXPECT_EQ(seen.said.toStdString(),
            "2 recording(s) fetched into " + fetched_into + "/SAMPLE-0001.");
  const std::vector<std::string>& fetched = seen.fetched;
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(files_under(fetched_into).size(), 3u);  // the two recordings and the text file
  for (const std::string& path : fetched) {
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(fetched_into) / "SAMPLE-0001");
  }
  EXPECT_NE(seen.traces_title.find(std::filesystem::path(fetched[0]).filename().string()),
            std::string::npos);
  const std::string exported =
      (std::filesystem::path(fetched[0]).parent_path() / std::filesystem::path(fetched[0]).stem())
          .string() +
      ".txt";
  const std::string by_cli = folder_.path("by_cli.txt");
  const test::program_run cli = test::run_program(
      MOTION_EXPORT_CLI, {"-q", "-o", QString::fromStdString(by_cli),
                          QString::fromStdString(fetched[0]), QString::fromStdString(fetched[1])});
  ASSERT_EQ(cli.status, 0) << cli.err;
  EXPECT_EQ(test::read_file(exported), test::read_file(by_cli));
}

// The archive holds two more recordings of the patient, of other channels than the motion ones: a
// respiratory waveform of a pulse and a pressure, which only its fetch shows to be without them,
// and a 12-lead ECG, which cannot have them.
class archive_with_other_channels_test : public archive_window_orthanc_test {
 protected:
  static constexpr const char* pulse_uid = "1.2.826.0.1.3680043.10.1.4711.1.1";
  static constexpr const char* ecg_uid = "1.2.826.0.1.3680043.10.1.4712.1.1";

  std::vector<std::string> more_recordings() override {
    std::vector<std::int64_t> samples;
    for (int s = 0; s < 100; ++s) samples.insert(samples.end(), {s % 9, -s % 5});
    writer::recording_spec pulse;
    pulse.groups = {test::group_of({{"Pulse", "1"}, {"Pressure", "1"}}, samples)};
    pulse.attributes = {{"PatientID", "SAMPLE-0001"},
                        {"StudyInstanceUID", "1.2.826.0.1.3680043.10.1.4711"},
                        {"SeriesInstanceUID", "1.2.826.0.1.3680043.10.1.4711.1"},
                        {"SOPInstanceUID", pulse_uid},
                        {"StudyDate", "20240102"},
                        {"AcquisitionDateTime", "20240102090000"}};
    writer::recording_spec ecg;
    ecg.groups = {test::group_of({{"Lead I", "1"}, {"Lead II", "1"}}, samples)};
    ecg.attributes = {{"PatientID", "SAMPLE-0001"},
                      {"SOPClassUID", "1.2.840.10008.5.1.4.1.1.9.1.1"},
                      {"Modality", "ECG"},
                      {"StudyInstanceUID", "1.2.826.0.1.3680043.10.1.4712"},
                      {"SeriesInstanceUID", "1.2.826.0.1.3680043.10.1.4712.1"},
                      {"SOPInstanceUID", ecg_uid},
                      {"SeriesDescription", "Resting ECG"},
                      {"StudyDate", "20240103"},
                      {"AcquisitionDateTime", "20240103080000"}};
    const std::string pulse_path = folder_.path("pulse.dcm"), ecg_path = folder_.path("ecg.dcm");
    writer::write_recording(pulse_path, pulse);
    writer::write_recording(ecg_path, ecg);
    return {pulse_path, ecg_path};
  }
};

TEST_F(archive_with_other_channels_test,
       a_recording_without_motion_channels_is_left_out_deleted_and_named_at_once) {
  const std::string fetched_into = folder_.path("fetched");
  const session_seen seen = run_session(fetched_into, 4);
  // The ECG, unticked, is not fetched.
  ASSERT_EQ(seen.fetched.size(), 3u);
  // The pulse recording starts first; the export and the trace window begin with the samples.
  const std::string pulse = seen.fetched[0];
  EXPECT_NE(pulse.find(pulse_uid), std::string::npos) << pulse;
  EXPECT_FALSE(std::filesystem::exists(pulse));
  EXPECT_NE(seen.said.indexOf(QString::fromStdString(pulse)), -1) << seen.said.toStdString();
  EXPECT_NE(seen.said.indexOf("three motion channels"), -1) << seen.said.toStdString();
  EXPECT_NE(seen.traces_title.find(std::filesystem::path(seen.fetched[1]).filename().string()),
            std::string::npos)
      << seen.traces_title;
  EXPECT_EQ(files_under(fetched_into).size(), 3u);  // the two samples and the text file
  // Said while the traces show, in the archive window beside them, which takes no search then.
  EXPECT_TRUE(seen.beside_traces);
  EXPECT_NE(seen.said_beside_traces.indexOf(QString::fromStdString(pulse)), -1)
      << seen.said_beside_traces.toStdString();
  EXPECT_FALSE(seen.searchable_beside_traces);
  const auto state = [&](const std::string& uid) {
    const auto found = seen.fetched_beside_traces.find(uid);
    return found == seen.fetched_beside_traces.end() ? std::string("(no row)")
                                                     : found->second.toStdString();
  };
  EXPECT_EQ(state(pulse_uid), "no motion channels: deleted");
  EXPECT_EQ(state(ecg_uid), "");
  for (const std::string& sample : {seen.fetched[1], seen.fetched[2]}) {
    const std::string name = std::filesystem::path(sample).stem().string();
    EXPECT_EQ(state(name.substr(name.find('_') + 1)), "in the folder") << name;
  }
}

TEST_F(archive_with_other_channels_test,
       an_ecg_is_listed_unticked_with_its_kind_and_any_column_sorts) {
  archive_window window(archive_->settings(), sample_patient);
  window.set_folder(QString::fromStdString(folder_.path("fetched")));
  window.show();
  search(window);
  QTableWidget& table = window.table();
  ASSERT_EQ(table.rowCount(), 4) << window.message().text().toStdString();
  const int ecg = window.row_of(ecg_uid), pulse = window.row_of(pulse_uid);
  ASSERT_GE(ecg, 0);
  ASSERT_GE(pulse, 0);
  EXPECT_EQ(table.item(ecg, archive_window::kind_column)->text(), "12-lead ECG");
  EXPECT_EQ(table.item(ecg, archive_window::series_description_column)->text(), "Resting ECG");
  EXPECT_EQ(table.item(ecg, archive_window::recording_start_column)->text(), "2024-01-03 08:00:00");
  EXPECT_EQ(table.item(ecg, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(table.item(pulse, archive_window::kind_column)->text(), "Respiratory waveform");
  EXPECT_EQ(table.item(pulse, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(window.ticked_count().text(), "3 of 4 ticked");
  EXPECT_EQ(window.fetch_button().text(), "Fetch 3");
  // Sorted by kind (Qt sorts text by its code points: the digit first), then back by start.
  table.sortByColumn(archive_window::kind_column, Qt::AscendingOrder);
  EXPECT_EQ(window.row_of(ecg_uid), 0);
  EXPECT_EQ(table.item(0, 0)->checkState(), Qt::Unchecked);
  table.sortByColumn(archive_window::recording_start_column, Qt::AscendingOrder);
  EXPECT_EQ(window.row_of(pulse_uid), 0);
  EXPECT_EQ(window.row_of(ecg_uid), 1);
  EXPECT_EQ(table.item(1, 0)->checkState(), Qt::Unchecked);
}

TEST_F(archive_window_orthanc_test, the_search_asks_the_patient_and_the_ticked_dates) {
  struct search_case {
    const char* patient;
    std::optional<QDate> from, to;
    int rows;
    const char* said;
  };
  const search_case cases[] = {
      {"SAMPLE-0001", {}, {}, 2, "2 recording(s) found"},
      {"SAMPLE-0001", QDate(2000, 1, 1), {}, 2, "2 recording(s) found"},
      {"SAMPLE-0001", QDate(2000, 1, 1), QDate(2000, 12, 31), 0,
       "TESTPACS holds no waveform recordings of patient SAMPLE-0001 in that date range."},
      {"SAMPLE-0002", {}, {}, 0, "TESTPACS holds no waveform recordings of patient SAMPLE-0002."},
  };
  archive_window window(archive_->settings(), QString());
  window.show();
  for (const search_case& c : cases) {
    SCOPED_TRACE(c.patient);
    window.patient_field().setText(c.patient);
    window.from_ticked().setChecked(c.from.has_value());
    window.from_date().setDate(c.from.value_or(QDate::currentDate()));
    window.to_ticked().setChecked(c.to.has_value());
    window.to_date().setDate(c.to.value_or(QDate::currentDate()));
    QTest::mouseClick(&window.search_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
    EXPECT_EQ(window.table().rowCount(), c.rows) << window.message().text().toStdString();
    EXPECT_NE(window.message().text().indexOf(c.said), -1) << window.message().text().toStdString();
    EXPECT_EQ(window.fetch_button().isEnabled(), c.rows > 0);
  }
}

TEST_F(archive_window_orthanc_test, fetched_rows_say_so_and_a_second_fetch_counts_none) {
  archive_window window(archive_->settings(), sample_patient);
  const std::string fetched_into = folder_.path("fetched");
  window.set_folder(QString::fromStdString(fetched_into));
  window.show();
  search(window);
  QTableWidget& table = window.table();
  ASSERT_EQ(table.rowCount(), 2) << window.message().text().toStdString();
  const auto states = [&] {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
      texts << table.item(row, archive_window::fetched_column)->text();
    return texts;
  };
  EXPECT_EQ(states(), (QStringList{"", ""}));
  EXPECT_EQ(window.fetch_button().text(), "Fetch 2");
  std::vector<std::string> handed_on;
  QObject::connect(&window, &archive_window::fetched,
                   [&](const std::vector<std::string>& paths) { handed_on = paths; });
  QTest::mouseClick(&window.fetch_button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  ASSERT_EQ(handed_on.size(), 2u) << window.message().text().toStdString();
  EXPECT_EQ(states(), (QStringList{"in the folder", "in the folder"}));
  EXPECT_EQ(window.fetch_button().text(), "Open 2");
  // Found again: in the folder, and nothing to fetch; a fetch hands them on from there.
  search(window);
  EXPECT_EQ(states(), (QStringList{"in the folder", "in the folder"}));
  EXPECT_EQ(window.ticked_count().text(), "2 of 2 ticked, 2 of them in the folder already");
  const auto mtime = std::filesystem::last_write_time(handed_on[0]);
  std::vector<std::string> first = handed_on;
  handed_on.clear();
  QTest::mouseClick(&window.fetch_button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  EXPECT_EQ(handed_on, first);
  EXPECT_EQ(std::filesystem::last_write_time(handed_on[0]), mtime);
  EXPECT_EQ(window.message().text().toStdString(), "The 2 recording(s) were in " + fetched_into +
                                                       "/SAMPLE-0001 already: none was fetched.");
  EXPECT_EQ(window.progress().maximum(), window.progress().value());
  // One deleted since: one to fetch, and the progress counts that one only.
  std::filesystem::remove(first[1]);
  window.set_folder(QString::fromStdString(fetched_into));
  EXPECT_EQ(window.fetch_button().text(), "Fetch 1");
  QTest::mouseClick(&window.fetch_button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  EXPECT_EQ(window.progress().maximum(), 1);
  EXPECT_EQ(window.message().text().toStdString(),
            "1 recording(s) fetched into " + fetched_into + "/SAMPLE-0001, 1 found there already.");
  EXPECT_TRUE(std::filesystem::exists(first[1]));
}

TEST_F(archive_window_orthanc_test, the_report_dialog_files_the_report_in_the_archive) {
  traces_of traces(samples_, archive_->settings());
  ASSERT_TRUE(test::show_for_keys(traces.window));
  QSignalSpy ended(&traces.window, &trace_window::report_filed);
  const test::review_answer reviewed(a_review());
  const box_answer file_it("File in archive");
  const std::string pdf = folder_.path("session_report.pdf");
  ASSERT_TRUE(test::save_with_dialog(traces.window, QString::fromStdString(pdf),
                                     QKeySequence(Qt::SHIFT | Qt::Key_R)));
  ASSERT_TRUE(reviewed.answered());
  ASSERT_TRUE(file_it.clicked()) << file_it.said().toStdString();
  // Before it files, the box names the patient and the study the archive files it under, and
  // Enter does not file it.
  const recording_identity sample = read_recording_identity(samples_.front());
  for (const std::string& named :
       {sample.patient_id, sample.patient_name, sample.study_date, sample.study_time,
        sample.accession_number, sample.study_description}) {
    ASSERT_FALSE(named.empty());
    EXPECT_NE(file_it.said().indexOf(QString::fromStdString(named)), -1)
        << named << "\n"
        << file_it.said().toStdString();
  }
  EXPECT_EQ(file_it.default_button(), "Close");
  ASSERT_TRUE(ended.wait(answer_wait_ms));
  EXPECT_TRUE(ended.at(0).at(0).toBool()) << ended.at(0).at(1).toString().toStdString();
  EXPECT_NE(traces.window.statusBar()->currentMessage().indexOf("has been filed"), -1);
  EXPECT_TRUE(std::filesystem::exists(folder_.path("session_report.dcm")));
  EXPECT_EQ(archive_->pdf_documents(), QStringList{sample_patient});

  // The word that it was filed is of that report and those recordings: it goes with a new report,
  // and when the window shows other recordings.
  ASSERT_TRUE(traces.window.write_report_to(QString::fromStdString(folder_.path("again.pdf"))));
  EXPECT_EQ(traces.window.statusBar()->currentMessage().indexOf("has been filed"), -1)
      << traces.window.statusBar()->currentMessage().toStdString();
  const QString third = QString::fromStdString(folder_.path("third.pdf"));
  ASSERT_TRUE(traces.window.write_report_to(third, a_review()));
  traces.window.file_report(third);
  ASSERT_TRUE(ended.wait(answer_wait_ms));
  ASSERT_TRUE(ended.at(1).at(0).toBool()) << ended.at(1).at(1).toString().toStdString();
  EXPECT_NE(traces.window.statusBar()->currentMessage().indexOf("has been filed"), -1);
  traces.window.show_identities({read_recording_identity(samples_.back())});
  EXPECT_EQ(traces.window.statusBar()->currentMessage().indexOf("has been filed"), -1)
      << traces.window.statusBar()->currentMessage().toStdString();
}

TEST_F(archive_window_orthanc_test, closing_the_window_while_it_fetches_cancels_the_fetch) {
  const std::string fetched_into = folder_.path("fetched");
  bool fetched = false;
  {
    archive_window window(archive_->settings(), sample_patient);
    window.set_folder(QString::fromStdString(fetched_into));
    window.show();
    search(window);
    ASSERT_EQ(window.table().rowCount(), 2) << window.message().text().toStdString();
    QObject::connect(&window, &archive_window::fetched, [&] { fetched = true; });
    QTest::mouseClick(&window.fetch_button(), Qt::LeftButton);
    ASSERT_TRUE(window.busy());
    QDeadlineTimer closing(archive_worker::close_wait);
    window.close();
    EXPECT_FALSE(closing.hasExpired());
  }
  QTest::qWait(200);  // whatever the fetch still reported has had its chance to arrive
  EXPECT_FALSE(fetched);
  EXPECT_TRUE(files_under(fetched_into).empty());
}

// A throwaway archive that is not there.
archive_settings absent_archive() {
  archive_settings absent;
  absent.name = "GONE";
  absent.host = "127.0.0.1";
  absent.port = free_port();
  absent.called_ae = "ARCHIVE";
  absent.calling_ae = "MOTIONREVIEW";
  absent.timeout_seconds = 5;
  return absent;
}

TEST(archive_window_absent_archive, is_said_in_the_window_which_stays_usable) {
  const archive_settings absent = absent_archive();
  ASSERT_GT(absent.port, 0);
  archive_window window(absent, sample_patient);
  window.show();
  QTest::mouseClick(&window.search_button(), Qt::LeftButton);
  ASSERT_TRUE(window.busy());
  // The window answers while the archive is asked.
  window.from_ticked().setChecked(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  const QString said = window.message().text();
  EXPECT_NE(said.indexOf("127.0.0.1"), -1) << said.toStdString();
  EXPECT_NE(said.indexOf(QString::number(absent.port)), -1) << said.toStdString();
  EXPECT_TRUE(window.search_button().isEnabled());
  EXPECT_TRUE(window.patient_field().isEnabled());
  EXPECT_EQ(window.table().rowCount(), 0);
}

TEST(archive_window_absent_archive, a_report_not_filed_says_why_and_the_window_goes_on) {
  test::temp_folder folder;
  const test::program_run made = test::run_program(
      MAKE_SAMPLE_RECORDINGS, {QString::fromStdString(folder.path("s")), "300", "1"});
  ASSERT_EQ(made.status, 0) << made.err;
  const archive_settings absent = absent_archive();
  traces_of traces(files_under(folder.path("s")), absent);
  ASSERT_TRUE(test::show_for_keys(traces.window));
  const std::string pdf = folder.path("report.pdf");
  ASSERT_TRUE(traces.window.write_report_to(QString::fromStdString(pdf), a_review()));
  QSignalSpy ended(&traces.window, &trace_window::report_filed);
  traces.window.file_report(QString::fromStdString(pdf));
  ASSERT_TRUE(ended.wait(answer_wait_ms));
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  const QString why = ended.at(0).at(1).toString();
  EXPECT_NE(why.indexOf(QString::number(absent.port)), -1) << why.toStdString();
  EXPECT_NE(traces.window.statusBar()->currentMessage().indexOf("has not been filed"), -1);
  // The box that says why does not hold the window up.
  auto* box = traces.window.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->text().indexOf(why), -1);
  box->close();
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

// The sample recordings of one patient, and their trace window filing into an archive that is
// not there.
struct absent_archive_traces {
  absent_archive_traces() {
    const test::program_run made = test::run_program(
        MAKE_SAMPLE_RECORDINGS, {QString::fromStdString(folder.path("s")), "300", "1"});
    EXPECT_EQ(made.status, 0) << made.err;
    traces.emplace(files_under(folder.path("s")), absent);
  }
  test::temp_folder folder;
  archive_settings absent = absent_archive();
  std::optional<traces_of> traces;
};

TEST(archive_window_absent_archive, a_report_not_reviewed_is_not_offered_for_filing_nor_filed) {
  absent_archive_traces made;
  trace_window& window = made.traces->window;
  ASSERT_TRUE(test::show_for_keys(window));
  const test::review_answer left_empty({});
  const box_answer offer("File in archive");
  const std::string pdf = made.folder.path("report.pdf");
  ASSERT_TRUE(test::save_with_dialog(window, QString::fromStdString(pdf),
                                     QKeySequence(Qt::SHIFT | Qt::Key_R)));
  ASSERT_TRUE(left_empty.answered());
  ASSERT_TRUE(offer.answered());
  EXPECT_FALSE(offer.clicked()) << "File in archive was enabled";
  EXPECT_EQ(offer.default_button(), "Close");
  EXPECT_NE(offer.said().indexOf("not reviewed"), -1) << offer.said().toStdString();
  // Asked directly, the window refuses it too, without asking the archive or making a document.
  QSignalSpy ended(&window, &trace_window::report_filed);
  window.file_report(QString::fromStdString(pdf));
  ASSERT_EQ(ended.count(), 1);
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  const QString why = ended.at(0).at(1).toString();
  EXPECT_NE(why.indexOf("reviewed"), -1) << why.toStdString();
  EXPECT_EQ(why.indexOf(QString::number(made.absent.port)), -1) << why.toStdString();
  EXPECT_FALSE(std::filesystem::exists(made.folder.path("report.dcm")));
  if (auto* box = window.findChild<QMessageBox*>()) box->close();
}

TEST(archive_window_absent_archive,
     the_document_filed_is_the_page_written_whatever_the_file_holds) {
  absent_archive_traces made;
  trace_window& window = made.traces->window;
  const std::string pdf = made.folder.path("report.pdf");
  ASSERT_TRUE(window.write_report_to(QString::fromStdString(pdf), a_review()));
  const std::string written = test::read_file(pdf);
  // Another page takes the reviewed one's place on disk before it is filed.
  test::write_file(pdf, "%PDF-1.4\nanother page\n%%EOF\n");
  QSignalSpy ended(&window, &trace_window::report_filed);
  window.file_report(QString::fromStdString(pdf));
  ASSERT_TRUE(ended.wait(answer_wait_ms));  // not filed: the archive is not there
  const std::string extracted = made.folder.path("extracted.pdf");
  const test::program_run dcm2pdf = test::run_program(
      "dcm2pdf",
      {QString::fromStdString(made.folder.path("report.dcm")), QString::fromStdString(extracted)});
  ASSERT_EQ(dcm2pdf.status, 0) << dcm2pdf.err;
  // dcm2pdf keeps the padding to even length that the document's value has.
  std::string held = test::read_file(extracted);
  if (held.size() == written.size() + 1 && held.back() == '\0') held.pop_back();
  EXPECT_TRUE(held == written) << held.size() << " bytes filed, " << written.size() << " written";
  if (auto* box = window.findChild<QMessageBox*>()) box->close();
}

// The real motion-export with --archive, its error stream a terminal's (script(1)), so that the
// failure is said there without the box a menu's start would show.
TEST(motion_export_archive_option, a_configuration_problem_is_said_and_ends_the_run_with_status_1) {
  test::temp_folder folder;
  test::write_file(folder.path("no_port.ini"), "[PACS]\nhost = 127.0.0.1\n");
  const std::string absent = folder.path("absent.ini");
  // One good archive and one whose section has a fault: only that one fails, saying its fault.
  const std::string two = folder.path("two.ini");
  test::write_file(two,
                   "[PACS]\nhost = 127.0.0.1\nport = 104\ncalled_ae = A\ncalling_ae = M\n"
                   "[PACS-other]\nhost = 127.0.0.1\n");
  const std::pair<std::string, std::string> cases[] = {
      {"--archive PACS --archives '" + absent + "'", absent},
      {"--archive PACS --archives '" + folder.path("no_port.ini") + "'", "port"},
      {"--archive --patient", "--patient needs a value"},
      {"--archive PACS-other --archives '" + two + "'", "[PACS-other] port: is missing"},
      {"--archive NOPE --archives '" + two + "'",
       "no archive [NOPE] is configured, only [PACS] and [PACS-other]"},
  };
  for (const auto& [arguments, said] : cases) {
    SCOPED_TRACE(arguments);
    const test::program_run run = test::run_program(
        "script",
        {"-qec", QString::fromStdString(std::string("'") + MOTION_EXPORT + "' " + arguments),
         "/dev/null"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("motion-export: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
  }
}

// A fault in another archive's section does not keep the window from opening: the run is still
// there, its window open, when it is let go of.
TEST(motion_export_archive_option, another_archives_faulty_section_does_not_stop_the_window) {
  test::temp_folder folder;
  const std::string two = folder.path("two.ini");
  test::write_file(
      two, "[PACS-other]\nhost = 127.0.0.1\ntls = yes\nca_file = " + folder.path("missing-ca.pem") +
               "\n[PACS]\nhost = 127.0.0.1\nport = 104\ncalled_ae = A\n"
               "calling_ae = M\n");
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  run.setProcessEnvironment(environment);
  run.start(MOTION_EXPORT, {"--archive", "PACS", "--archives", QString::fromStdString(two)});
  ASSERT_TRUE(run.waitForStarted(answer_wait_ms));
  const bool ended = run.waitForFinished(3000);
  const std::string err = run.readAllStandardError().toStdString();
  if (!ended) {
    run.kill();
    run.waitForFinished(answer_wait_ms);
  }
  EXPECT_FALSE(ended) << "exit status " << run.exitCode() << ": " << err;
  EXPECT_EQ(err.find("PACS-other"), std::string::npos) << err;
}

#ifdef FAKE_ARCHIVE
// fake_archive (tests/archive/) on a free port in `mode`, serving `files`; the settings to ask it.
archive_settings start_fake_archive(QProcess& fake, const QString& mode,
                                    const std::vector<std::string>& files) {
  const int port = free_port();
  QStringList arguments = {"--port", QString::number(port), "--aet", "FAKEPACS", "--mode", mode};
  if (!files.empty()) arguments << "--file";
  for (const std::string& file : files) arguments << QString::fromStdString(file);
  fake.start(FAKE_ARCHIVE, arguments);
  if (!fake.waitForReadyRead(answer_wait_ms) || !fake.readLine().startsWith("listening")) return {};
  archive_settings settings = absent_archive();
  settings.name = "FAKE";
  settings.port = port;
  settings.called_ae = "FAKEPACS";
  return settings;
}

// fake_archive in silent mode takes the connection and never answers: the search waits for the
// archive's timeout, unless it is cancelled.
TEST(archive_window_silent_archive, cancel_ends_the_search_at_once_and_its_late_end_is_dropped) {
  QProcess fake;
  archive_settings silent = start_fake_archive(fake, "silent", {});
  ASSERT_GT(silent.port, 0) << fake.readAllStandardError().toStdString();
  silent.timeout_seconds = 2;  // the search ends on its own soon after the cancel
  archive_window window(silent, sample_patient);
  window.show();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    QTest::mouseClick(&window.search_button(), Qt::LeftButton);
    ASSERT_TRUE(window.busy());
    QTest::qWait(300);
    ASSERT_TRUE(window.busy()) << window.message().text().toStdString();
    ASSERT_TRUE(window.cancel_button().isEnabled());
    QTest::mouseClick(&window.cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.message().text(), "The search was cancelled.");
    EXPECT_TRUE(window.search_button().isEnabled());
    EXPECT_TRUE(window.patient_field().isEnabled());
    EXPECT_FALSE(window.cancel_button().isEnabled());
  }
  // The searches let go of end at the archive's timeout: what they say then is not shown.
  QTest::qWait(3500);
  EXPECT_EQ(window.message().text(), "The search was cancelled.");
  EXPECT_FALSE(window.busy());
  fake.kill();
  fake.waitForFinished(5000);
}

// The search itself stops on a cancel: the silent archive's association is cut, well before the
// archive's timeout, and the search says it was cancelled.
TEST(archive_window_silent_archive, a_cancelled_search_lets_go_of_the_archive_before_its_timeout) {
  QProcess fake;
  archive_settings silent = start_fake_archive(fake, "silent", {});
  ASSERT_GT(silent.port, 0) << fake.readAllStandardError().toStdString();
  silent.timeout_seconds = 60;
  cancel_flag cancel{false};
  recording_query asked;
  asked.patient_id = sample_patient.toStdString();
  auto search =
      std::async(std::launch::async, [&] { return find_recordings(silent, asked, &cancel); });
  QTest::qWait(300);
  cancel = true;
  ASSERT_EQ(search.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the cancelled search went on waiting for the archive";
  try {
    search.get();
    ADD_FAILURE() << "a cancelled search found recordings";
  } catch (const archive_error& ended) {
    EXPECT_NE(std::string(ended.what()).find("was cancelled"), std::string::npos) << ended.what();
  }
  fake.kill();
  fake.waitForFinished(5000);
}

// fake_archive in stall mode: it finds the recordings, then sends the first one
// of a fetch and answers nothing more. A fetch that is still going when Cancel is pressed is what
// this test needs, and a real archive may finish first.
TEST(archive_window_stalled_archive, the_window_answers_and_a_cancelled_fetch_leaves_no_file) {
  test::temp_folder folder;
  const test::program_run made = test::run_program(
      MAKE_SAMPLE_RECORDINGS, {QString::fromStdString(folder.path("s")), "300", "2"});
  ASSERT_EQ(made.status, 0) << made.err;
  QProcess fake;
  archive_settings stalled = start_fake_archive(fake, "stall", files_under(folder.path("s")));
  ASSERT_GT(stalled.port, 0) << fake.readAllStandardError().toStdString();
  stalled.name = "STALLED";
  stalled.timeout_seconds = 30;  // longer than the test waits for the cancel

  archive_window window(stalled, sample_patient);
  const std::string fetched_into = folder.path("fetched");
  window.set_folder(QString::fromStdString(fetched_into));
  window.show();
  QTest::mouseClick(&window.search_button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, answer_wait_ms));
  ASSERT_EQ(window.table().rowCount(), 2) << window.message().text().toStdString();
  bool fetched = false;
  QObject::connect(&window, &archive_window::fetched, [&] { fetched = true; });
  QTest::mouseClick(&window.fetch_button(), Qt::LeftButton);
  // The archive has stopped answering: the window goes on answering all the same.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  QTest::qWait(1500);
  EXPECT_TRUE(window.busy());
  EXPECT_GE(ticks, 10);
  QTest::mouseClick(&window.cancel_button(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 15000))
      << "the cancelled fetch did not end before the archive's timeout";
  EXPECT_NE(window.message().text().indexOf("cancelled"), -1)
      << window.message().text().toStdString();
  // Nothing half-fetched: the archive never said the first recording's retrieval succeeded, so
  // nothing is kept, and the window is ready for the next search or fetch.
  EXPECT_FALSE(fetched);
  EXPECT_TRUE(files_under(fetched_into).empty());
  EXPECT_TRUE(window.fetch_button().isEnabled());
  EXPECT_TRUE(window.search_button().isEnabled());
  fake.kill();
  fake.waitForFinished(5000);
}
#endif

}  // namespace
}  // namespace motion
