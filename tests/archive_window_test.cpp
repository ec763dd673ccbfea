// The archive window without an archive: what it asks (the patient ID, the date range), what it
// refuses before asking, the table of recordings with their tick boxes, and motion-export's
// command line that opens it.
#include "window/archive_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_arguments.h"

namespace motion {
namespace {

// An archive nobody is asked: every test here is answered before anything would be sent.
archive_settings unasked_archive() {
  archive_settings archive;
  archive.name = "PACS";
  archive.host = "127.0.0.1";
  archive.port = 104;
  archive.called_ae = "ARCHIVE";
  archive.calling_ae = "MOTIONREVIEW";
  return archive;
}

archived_recording recording(std::string patient_id, std::string start, std::string uid) {
  archived_recording made;
  made.patient_id = std::move(patient_id);
  made.patient_name = "Doe^Jane";
  made.study_date = start.substr(0, 8);
  made.study_description = "Radiotherapy";
  made.series_description = "Motion";
  made.recording_start = std::move(start);
  made.sop_instance_uid = std::move(uid);
  return made;
}

std::vector<std::string> uids_of(const std::vector<archived_recording>& recordings) {
  std::vector<std::string> uids;
  for (const archived_recording& r : recordings) uids.push_back(r.sop_instance_uid);
  return uids;
}

struct query_case {
  const char* name;
  QString patient_id;
  std::optional<QDate> from, to;
  // Either what is asked, or the words of the refusal.
  std::string asked_patient, asked_from, asked_to;
  const char* refusal;
};

TEST(archive_window_query, asks_the_patient_and_the_ticked_ends_of_the_range_or_refuses) {
  const QDate march(2024, 3, 1), april(2024, 4, 30);
  const query_case cases[] = {
      {"patient alone", "12345", {}, {}, "12345", "", "", nullptr},
      {"spaces around the ID dropped", "  12345 ", {}, {}, "12345", "", "", nullptr},
      {"from only", "12345", march, {}, "12345", "20240301", "", nullptr},
      {"to only", "12345", {}, april, "12345", "", "20240430", nullptr},
      {"both ends", "12345", march, april, "12345", "20240301", "20240430", nullptr},
      {"one day", "12345", march, march, "12345", "20240301", "20240301", nullptr},
      {"no patient", "   ", {}, {}, "", "", "", "Type the patient ID"},
      {"range backwards", "12345", april, march, "", "", "", "ends before it begins"},
      {"star", "123*", {}, {}, "", "", "", "*"},
      {"question mark", "12?45", {}, {}, "", "", "", "?"},
      {"backslash", "12\\45", {}, {}, "", "", "", "\\"},
  };
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal) {
      try {
        query_of(c.patient_id, c.from, c.to);
        ADD_FAILURE() << "not refused";
      } catch (const archive_error& refused) {
        EXPECT_NE(std::string(refused.what()).find(c.refusal), std::string::npos) << refused.what();
      }
      continue;
    }
    const recording_query asked = query_of(c.patient_id, c.from, c.to);
    EXPECT_EQ(asked.patient_id, c.asked_patient);
    EXPECT_EQ(asked.from_date, c.asked_from);
    EXPECT_EQ(asked.to_date, c.asked_to);
    EXPECT_EQ(asked.study_uid, "");
  }
}

TEST(archive_window_query, dicom_dates_and_times_are_shown_as_people_read_them) {
  const std::pair<std::string, QString> cases[] = {
      {"20240305", "2024-03-05"},
      {"20240305140709", "2024-03-05 14:07:09"},
      {"20240305140709.123456", "2024-03-05 14:07:09"},
      {"20240305140709+0100", "2024-03-05 14:07:09"},
      {"", ""},
      {"20241305", "20241305"},  // no 13th month: shown as it came
      {"2024030514", "2024030514"},
      {"yesterday", "yesterday"},
  };
  for (const auto& [dicom, shown] : cases) EXPECT_EQ(readable_date_time(dicom), shown) << dicom;
}

TEST(archive_window_query, fetches_into_motion_export_in_the_documents_folder_at_first) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_FALSE(documents.isEmpty());
  EXPECT_EQ(default_fetch_folder(), QDir::toNativeSeparators(documents + "/motion-export"));
  archive_window window(unasked_archive(), "12345");
  EXPECT_EQ(window.folder(), default_fetch_folder());
  EXPECT_EQ(window.findChild<QLabel*>("folder")->text(), default_fetch_folder());
}

class archive_window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, 5000));
  }
  archive_window window_{unasked_archive(), "P-7"};
};

TEST_F(archive_window_test, opens_with_the_patient_given_no_dates_and_nothing_to_fetch) {
  EXPECT_EQ(window_.windowTitle(), "PACS - Archive - motion-export");
  EXPECT_EQ(window_.patient_field().text(), "P-7");
  EXPECT_FALSE(window_.from_ticked().isChecked());
  EXPECT_FALSE(window_.to_ticked().isChecked());
  EXPECT_FALSE(window_.from_date().isEnabled());
  EXPECT_EQ(window_.table().rowCount(), 0);
  EXPECT_FALSE(window_.fetch_button().isEnabled());
  EXPECT_FALSE(window_.cancel_button().isEnabled());
  EXPECT_TRUE(window_.search_button().isEnabled());
}

TEST_F(archive_window_test, the_date_fields_go_into_the_query_only_when_ticked) {
  window_.from_date().setDate(QDate(2023, 12, 31));
  window_.to_date().setDate(QDate(2024, 1, 2));
  EXPECT_EQ(window_.query().from_date, "");
  EXPECT_EQ(window_.query().to_date, "");
  window_.from_ticked().setChecked(true);
  EXPECT_TRUE(window_.from_date().isEnabled());
  EXPECT_EQ(window_.query().from_date, "20231231");
  EXPECT_EQ(window_.query().to_date, "");
  window_.to_ticked().setChecked(true);
  EXPECT_EQ(window_.query().to_date, "20240102");
  window_.from_ticked().setChecked(false);
  EXPECT_EQ(window_.query().from_date, "");
  EXPECT_FALSE(window_.from_date().isEnabled());
}

// Whatever the style draws beside the date (an arrow for its calendar), the date itself is shown
// whole, in every style the window may be drawn in.
TEST_F(archive_window_test, the_dates_are_shown_whole) {
  for (QDateEdit* date : {&window_.from_date(), &window_.to_date()}) {
    SCOPED_TRACE(date == &window_.from_date() ? "from" : "to");
    const auto* field = date->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->text().size(), 10);  // yyyy-MM-dd
    const QMargins margins = field->textMargins();
    // A line field keeps two pixels free on each side of its text.
    const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
    EXPECT_GE(room, field->fontMetrics().horizontalAdvance(field->text()));
  }
}

TEST_F(archive_window_test, a_pattern_in_the_patient_id_is_refused_before_anything_is_asked) {
  for (const char* typed : {"P-*", "P-?", "P\\7", ""}) {
    SCOPED_TRACE(typed);
    window_.patient_field().setText(typed);
    QTest::mouseClick(&window_.search_button(), Qt::LeftButton);
    // Refused at once, on the window's own thread: no search is under way.
    EXPECT_FALSE(window_.busy());
    EXPECT_TRUE(window_.search_button().isEnabled());
    std::string refusal;
    try {
      window_.query();
    } catch (const archive_error& refused) {
      refusal = refused.what();
    }
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(window_.message().text().toStdString(), refusal);
  }
}

TEST_F(archive_window_test, the_table_lists_the_recordings_with_the_lists_columns_all_ticked) {
  window_.show_recordings({recording("P-7", "20240305140709", "1.2.3.2"),
                           recording("P-7", "20240301083000", "1.2.3.1")});
  QTableWidget& table = window_.table();
  const QStringList columns = {"Patient ID",        "Patient name",       "Study date",
                               "Study description", "Series description", "Recording start",
                               "SOP instance UID"};
  ASSERT_EQ(table.columnCount(), columns.size());
  for (int c = 0; c < table.columnCount(); ++c)
    EXPECT_EQ(table.horizontalHeaderItem(c)->text(), columns[c]);
  ASSERT_EQ(table.rowCount(), 2);
  const QStringList first_row = {
      "P-7", "Doe^Jane", "2024-03-05", "Radiotherapy", "Motion", "2024-03-05 14:07:09", "1.2.3.2"};
  for (int c = 0; c < table.columnCount(); ++c) EXPECT_EQ(table.item(0, c)->text(), first_row[c]);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(table.item(row, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(window_.fetch_button().isEnabled());
  // Fetched in the order of their recording start, whatever the table's order.
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.1", "1.2.3.2"}));
}

TEST_F(archive_window_test, only_the_ticked_rows_are_chosen_and_none_ticked_fetches_nothing) {
  window_.show_recordings({recording("P-7", "20240301083000", "1.2.3.1"),
                           recording("P-7", "20240302083000", "1.2.3.2"),
                           recording("P-7", "20240303083000", "1.2.3.3")});
  QTableWidget& table = window_.table();
  table.item(1, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.1", "1.2.3.3"}));
  EXPECT_TRUE(window_.fetch_button().isEnabled());
  table.item(0, 0)->setCheckState(Qt::Unchecked);
  table.item(2, 0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(window_.ticked_recordings().empty());
  EXPECT_FALSE(window_.fetch_button().isEnabled());
  table.item(2, 0)->setCheckState(Qt::Checked);
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.3"}));
  EXPECT_TRUE(window_.fetch_button().isEnabled());
  // A new list is all ticked again.
  window_.show_recordings({recording("P-7", "20240304083000", "1.2.3.4")});
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.4"}));
}

TEST_F(archive_window_test, change_picks_the_folder_in_a_folder_dialog) {
  const QTemporaryDir chosen;
  ASSERT_TRUE(chosen.isValid());
  // Not made yet, as the folder fetched into is before the first fetch: the dialog opens at the
  // folder above it that is there.
  window_.set_folder(chosen.filePath("not/made/yet"));
  bool answered = false;
  QElapsedTimer clock;
  clock.start();
  QTimer look;
  look.setInterval(20);
  // Answered at every look while the dialog shows: a busy machine may let a look come before the
  // dialog is up, or take an answer the dialog is not yet ready for. After 10 s, whatever is
  // shown is closed, so that a dialog that takes no answer fails the test instead of hanging it.
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "the folder dialog said: " << box->text().toStdString();
      box->close();
      return;
    }
    if (clock.elapsed() > 10000) {
      if (auto* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    if (!dialog || !dialog->isVisible()) return;
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    if (!answered) {
      EXPECT_EQ(dialog->directory(), QDir(chosen.path()));
    }
    answered = true;
    // Typed into the dialog's name field, as a user would: selectFile() leaves that field as it
    // is while it has the focus, and the dialog then looks for the folder it first showed.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(chosen.path());
    // Queued, so that this look returns first: a message the dialog may show in answer runs its
    // own loop, and only a look that has returned can come again to close it.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  look.start();
  QTest::mouseClick(window_.findChild<QPushButton*>("change_folder"), Qt::LeftButton);
  look.stop();
  ASSERT_TRUE(answered);
  EXPECT_EQ(QDir(window_.folder()), QDir(chosen.path()));
}

TEST_F(archive_window_test, the_folder_shown_is_the_folder_fetched_into) {
  window_.set_folder(QDir::tempPath() + "/fetched");
  EXPECT_EQ(window_.folder(), QDir::toNativeSeparators(QDir::tempPath() + "/fetched"));
  EXPECT_EQ(window_.findChild<QLabel*>("folder")->text(), window_.folder());
}

// A folder that cannot be fetched into is said before the archive is asked, in the command
// line's words: here a file stands where the folder would be.
TEST_F(archive_window_test,
       a_folder_that_cannot_be_fetched_into_is_said_before_the_archive_is_asked) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString file = QDir::toNativeSeparators(work.filePath("a file"));
  QFile made(file);
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.close();
  window_.show_recordings({recording("P-7", "20240305140709", "1.2.3")});
  window_.set_folder(file);
  window_.fetch();
  QElapsedTimer waited;
  waited.start();
  while (window_.busy() && waited.elapsed() < 5000) QTest::qWait(20);
  ASSERT_FALSE(window_.busy());
  EXPECT_EQ(window_.message().text().toStdString(),
            ("The recordings cannot be fetched into \"" + file + "\": \"" + file +
             "\" is a file, not a folder. Choose another folder with Change\u2026")
                .toStdString());
  EXPECT_EQ(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{"a file"});
}

struct arguments_case {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> archive;
  std::string patient, archives;
};

TEST(desktop_arguments, archive_patient_and_archives_are_read_anything_else_ignored) {
  using strings = std::vector<std::string>;
  const arguments_case cases[] = {
      {"nothing: the file dialog", strings{"motion-export"}, std::nullopt, "", ""},
      {"unknown arguments ignored, as ever", strings{"motion-export", "-x", "file.dcm"},
       std::nullopt, "", ""},
      {"archive alone", strings{"motion-export", "--archive", "PACS"}, "PACS", "", ""},
      {"all three",
       strings{"motion-export", "--archive", "PACS", "--patient", "12 34", "--archives",
               "/etc/a.ini"},
       "PACS", "12 34", "/etc/a.ini"},
      {"with equals signs",
       strings{"motion-export", "--archives=/a.ini", "--patient=7", "--archive=PACS"}, "PACS", "7",
       "/a.ini"},
      {"ignored arguments between",
       strings{"motion-export", "--archive", "PACS", "extra", "--patient", "7"}, "PACS", "7", ""},
      {"patient without archive: the dialog", strings{"motion-export", "--patient", "7"},
       std::nullopt, "7", ""},
  };
  for (const arguments_case& c : cases) {
    SCOPED_TRACE(c.name);
    const desktop_arguments read = read_desktop_arguments(c.arguments);
    EXPECT_EQ(read.archive, c.archive);
    EXPECT_EQ(read.patient_id, c.patient);
    EXPECT_EQ(read.archives_file, c.archives);
  }
}

TEST(desktop_arguments, an_option_without_its_value_is_refused_naming_it) {
  using strings = std::vector<std::string>;
  const std::pair<strings, std::string> cases[] = {
      {{"motion-export", "--archive"}, "--archive"},
      {{"motion-export", "--archive="}, "--archive"},
      {{"motion-export", "--archive", "PACS", "--patient"}, "--patient"},
      {{"motion-export", "--archives", "", "--archive", "PACS"}, "--archives"},
  };
  for (const auto& [arguments, option] : cases) {
    try {
      read_desktop_arguments(arguments);
      ADD_FAILURE() << option << " not refused";
    } catch (const archive_error& refused) {
      EXPECT_EQ(std::string(refused.what()).rfind(option, 0), 0u) << refused.what();
    }
  }
}

}  // namespace
}  // namespace motion
