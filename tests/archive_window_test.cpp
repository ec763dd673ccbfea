// The archive window without an archive: what it asks (the patient ID, the date range), what it
// refuses before asking, the table of recordings with their tick boxes, a search and a fetch
// through a fake archive connection, and motion-export's command line that opens it.
#include "window/archive_window.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_arguments.h"
#include "tests/fake_archive_connection.h"
#include "tests/test_files.h"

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

constexpr const char* respiratory_class = UID_RespiratoryWaveformStorage;

// A recording as an archive connection finds it: its dates as people read them.
archived_recording recording(std::string patient_id, std::string start, std::string uid,
                             std::string sop_class = respiratory_class) {
  archived_recording made;
  made.patient_id = std::move(patient_id);
  made.patient_name = "Doe^Jane";
  made.study_date = start.substr(0, 10);
  made.study_description = "Radiotherapy";
  made.series_description = "Motion";
  made.recording_start = std::move(start);
  made.sop_instance_uid = std::move(uid);
  made.sop_class_uid = std::move(sop_class);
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
  window_.show_recordings({recording("P-7", "2024-03-05 14:07:09", "1.2.3.2"),
                           recording("P-7", "2024-03-01 08:30:00", "1.2.3.1")});
  QTableWidget& table = window_.table();
  const QStringList columns = {
      "Patient ID",      "Patient name", "Study date", "Study description", "Series description",
      "Recording start", "Kind",         "Fetched",    "SOP instance UID"};
  ASSERT_EQ(table.columnCount(), columns.size());
  for (int c = 0; c < table.columnCount(); ++c)
    EXPECT_EQ(table.horizontalHeaderItem(c)->text(), columns[c]);
  ASSERT_EQ(table.rowCount(), 2);
  // Listed in the order of their start, as the header's sort says.
  const QStringList first_row = {"P-7",
                                 "Doe^Jane",
                                 "2024-03-01",
                                 "Radiotherapy",
                                 "Motion",
                                 "2024-03-01 08:30:00",
                                 "Respiratory waveform",
                                 "",
                                 "1.2.3.1"};
  for (int c = 0; c < table.columnCount(); ++c) EXPECT_EQ(table.item(0, c)->text(), first_row[c]);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(table.item(row, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(window_.fetch_button().isEnabled());
  // Fetched in the order of their recording start, whatever the table's order.
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.1", "1.2.3.2"}));
}

TEST_F(archive_window_test, only_the_ticked_rows_are_chosen_and_none_ticked_fetches_nothing) {
  window_.show_recordings({recording("P-7", "2024-03-01 08:30:00", "1.2.3.1"),
                           recording("P-7", "2024-03-02 08:30:00", "1.2.3.2"),
                           recording("P-7", "2024-03-03 08:30:00", "1.2.3.3")});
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
  window_.show_recordings({recording("P-7", "2024-03-04 08:30:00", "1.2.3.4")});
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.4"}));
}

// The kinds, by the names DCMTK gives the waveform storage classes the client asks for.
TEST(archive_window_kinds, each_waveform_class_is_named_and_only_motion_kinds_are_ticked) {
  const std::tuple<const char*, const char*, bool> kinds[] = {
      {UID_TwelveLeadECGWaveformStorage, "12-lead ECG", false},
      {UID_GeneralECGWaveformStorage, "General ECG", false},
      {UID_AmbulatoryECGWaveformStorage, "Ambulatory ECG", false},
      {UID_HemodynamicWaveformStorage, "Hemodynamic waveform", false},
      {UID_CardiacElectrophysiologyWaveformStorage, "Cardiac electrophysiology", false},
      {UID_BasicVoiceAudioWaveformStorage, "Basic voice audio", false},
      {UID_GeneralAudioWaveformStorage, "General audio", false},
      {UID_ArterialPulseWaveformStorage, "Arterial pulse waveform", false},
      {UID_RespiratoryWaveformStorage, "Respiratory waveform", true},
      {UID_MultichannelRespiratoryWaveformStorage, "Multi-channel respiratory waveform", true},
      {UID_RoutineScalpElectroencephalogramWaveformStorage, "Routine scalp EEG", false},
      {UID_ElectromyogramWaveformStorage, "Electromyogram", false},
      {UID_ElectrooculogramWaveformStorage, "Electrooculogram", false},
      {UID_SleepElectroencephalogramWaveformStorage, "Sleep EEG", false},
      {UID_BodyPositionWaveformStorage, "Body position waveform", true},
      // A class of a later edition of the standard: shown as it is, and not held back.
      {"1.2.840.10008.5.1.4.1.1.9.99.1", "1.2.840.10008.5.1.4.1.1.9.99.1", true},
  };
  for (const auto& [uid, words, motion] : kinds) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(kind_of(uid).words, words);
    EXPECT_EQ(kind_of(uid).can_hold_motion_channels, motion);
  }
}

TEST_F(archive_window_test, a_kind_that_cannot_hold_motion_channels_is_listed_unticked) {
  window_.show_recordings(
      {recording("P-7", "2024-03-01 08:30:00", "1.2.3.1"),
       recording("P-7", "2024-03-01 09:00:00", "1.2.3.2", UID_TwelveLeadECGWaveformStorage)});
  QTableWidget& table = window_.table();
  const int ecg = window_.row_of("1.2.3.2");
  ASSERT_GE(ecg, 0);
  EXPECT_EQ(table.item(ecg, archive_window::kind_column)->text(), "12-lead ECG");
  EXPECT_EQ(table.item(ecg, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(table.item(window_.row_of("1.2.3.1"), 0)->checkState(), Qt::Checked);
  EXPECT_EQ(uids_of(window_.ticked_recordings()), std::vector<std::string>{"1.2.3.1"});
  // Still there to be ticked by hand.
  table.item(ecg, 0)->setCheckState(Qt::Checked);
  EXPECT_EQ(window_.ticked_recordings().size(), 2u);
}

TEST_F(archive_window_test, uids_are_shown_whole_on_one_line_and_headers_are_never_cut) {
  QTableWidget& table = window_.table();
  QHeaderView& header = *table.horizontalHeader();
  const int margin =
      2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
  const auto headers_whole = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int c = 0; c < table.columnCount(); ++c) {
      const QString title = table.horizontalHeaderItem(c)->text();
      EXPECT_GE(header.sectionSize(c), header.fontMetrics().horizontalAdvance(title) + margin)
          << title.toStdString();
    }
  };
  headers_whole("before a search");
  const std::string long_uid = "1.2.826.0.1.3680043.10.1.4711.20240301.83000.123456789.1";
  window_.show_recordings({recording("P-7", "2024-03-01 08:30:00", long_uid)});
  headers_whole("with a recording");
  // The window widens itself to the columns, as far as its screen (2560 pixels here) has room.
  QApplication::processEvents();
  EXPECT_GT(window_.width(), 1100);
  const int uid_column = archive_window::sop_instance_uid_column;
  // What the view gives its delegate to draw each cell with. One line each: a UID wrapped at its
  // dots shows only its first piece in a row's height.
  EXPECT_FALSE(table.wordWrap());
  // Where the column is too narrow, a UID keeps its two ends: its middle goes.
  EXPECT_EQ(table.textElideMode(), Qt::ElideMiddle);
  // As wide as the delegate that draws the cell asks for, margins and all.
  QStyleOptionViewItem option;
  option.initFrom(&table);
  const QModelIndex uid_cell = table.model()->index(0, uid_column);
  EXPECT_GE(header.sectionSize(uid_column),
            table.itemDelegate()->sizeHint(option, uid_cell).width());
  EXPECT_GT(table.itemDelegate()->sizeHint(option, uid_cell).width(),
            table.fontMetrics().horizontalAdvance(QString::fromStdString(long_uid)));
  EXPECT_EQ(table.item(0, uid_column)->toolTip().toStdString(), long_uid);
}

TEST_F(archive_window_test, any_column_sorts_and_the_ticks_stay_with_their_recordings) {
  auto a = recording("P-7", "2024-03-01 08:30:00", "1.2.3.1");
  auto b = recording("P-7", "2024-03-02 08:30:00", "1.2.3.2");
  auto c = recording("P-7", "2024-03-03 08:30:00", "1.2.3.3");
  a.series_description = "Gating, beam on";
  b.series_description = "Abdomen";
  c.series_description = "Marker block";
  a.patient_name = "Doe^Jane";
  b.patient_name = "Doe^Jane";
  c.patient_name = "Doe^Jane";
  window_.show_recordings({a, b, c});
  QTableWidget& table = window_.table();
  const auto column_texts = [&](int column) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row) texts << table.item(row, column)->text();
    return texts;
  };
  table.item(window_.row_of("1.2.3.2"), 0)->setCheckState(Qt::Unchecked);
  // A click on a header sorts by its column; a second click, the other way.
  QHeaderView& header = *table.horizontalHeader();
  const auto click_header = [&](int column) {
    QTest::mouseClick(
        header.viewport(), Qt::LeftButton, {},
        QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
               header.height() / 2));
  };
  click_header(archive_window::series_description_column);
  EXPECT_EQ(column_texts(archive_window::series_description_column),
            (QStringList{"Abdomen", "Gating, beam on", "Marker block"}));
  click_header(archive_window::series_description_column);
  EXPECT_EQ(column_texts(archive_window::series_description_column),
            (QStringList{"Marker block", "Gating, beam on", "Abdomen"}));
  click_header(archive_window::sop_instance_uid_column);
  EXPECT_EQ(column_texts(archive_window::sop_instance_uid_column),
            (QStringList{"1.2.3.1", "1.2.3.2", "1.2.3.3"}));
  click_header(archive_window::recording_start_column);
  click_header(archive_window::recording_start_column);
  EXPECT_EQ(column_texts(archive_window::sop_instance_uid_column),
            (QStringList{"1.2.3.3", "1.2.3.2", "1.2.3.1"}));
  // The unticked one is still the one unticked, and a tick in the sorted table ticks its own.
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.1", "1.2.3.3"}));
  table.item(0, 0)->setCheckState(Qt::Unchecked);  // 1.2.3.3, first now
  EXPECT_EQ(uids_of(window_.ticked_recordings()), (std::vector<std::string>{"1.2.3.1"}));
  EXPECT_EQ(table.item(window_.row_of("1.2.3.3"), 0)->checkState(), Qt::Unchecked);
}

TEST_F(archive_window_test, tick_all_and_none_and_the_count_follows_the_ticks) {
  window_.show_recordings(
      {recording("P-7", "2024-03-01 08:30:00", "1.2.3.1"),
       recording("P-7", "2024-03-02 08:30:00", "1.2.3.2"),
       recording("P-7", "2024-03-03 08:30:00", "1.2.3.3", UID_TwelveLeadECGWaveformStorage)});
  QTableWidget& table = window_.table();
  struct step {
    const char* what;
    std::function<void()> act;
    const char* count;
    const char* fetch;
    bool can_fetch;
  };
  const step steps[] = {
      {"as found: the ECG unticked", [] {}, "2 of 3 ticked", "Fetch 2", true},
      {"tick all", [&] { QTest::mouseClick(&window_.tick_all_button(), Qt::LeftButton); },
       "3 of 3 ticked", "Fetch 3", true},
      {"one unticked by hand", [&] { table.item(1, 0)->setCheckState(Qt::Unchecked); },
       "2 of 3 ticked", "Fetch 2", true},
      {"tick none", [&] { QTest::mouseClick(&window_.tick_none_button(), Qt::LeftButton); },
       "0 of 3 ticked", "Fetch", false},
      {"one ticked by hand", [&] { table.item(2, 0)->setCheckState(Qt::Checked); }, "1 of 3 ticked",
       "Fetch 1", true},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(window_.ticked_count().text(), s.count);
    EXPECT_EQ(window_.fetch_button().text(), s.fetch);
    EXPECT_EQ(window_.fetch_button().isEnabled(), s.can_fetch);
    EXPECT_EQ(window_.ticked_recordings().size(), window_.to_fetch());
  }
  EXPECT_EQ(uids_of(window_.ticked_recordings()), std::vector<std::string>{"1.2.3.3"});
}

// A recording the folder holds already (as the fetch names it) is shown so, and not counted for
// fetching: the fetch hands it on without asking the archive.
TEST_F(archive_window_test, a_recording_in_the_folder_already_says_so_and_is_not_counted_to_fetch) {
  const test::temp_folder folder;
  std::filesystem::create_directories(folder.path("fetched/P-7"));
  test::write_file(folder.path("fetched/P-7/20240302-083000_1.2.3.2.dcm"), "whole");
  // Another recording's file, a half-fetched one and another patient's are not it.
  test::write_file(folder.path("fetched/P-7/20240302-083000_1.2.3.22.dcm"), "whole");
  test::write_file(folder.path("fetched/P-7/.1.2.3.1.part"), "half");
  std::filesystem::create_directories(folder.path("fetched/P-8"));
  test::write_file(folder.path("fetched/P-8/20240301-083000_1.2.3.1.dcm"), "whole");
  window_.show_recordings({recording("P-7", "2024-03-01 08:30:00", "1.2.3.1"),
                           recording("P-7", "2024-03-02 08:30:00", "1.2.3.2")});
  QTableWidget& table = window_.table();
  const auto fetched_state = [&](const char* uid) {
    return table.item(window_.row_of(uid), archive_window::fetched_column)->text();
  };
  EXPECT_EQ(fetched_state("1.2.3.2"), "");
  EXPECT_EQ(window_.fetch_button().text(), "Fetch 2");
  window_.set_folder(QString::fromStdString(folder.path("fetched")));
  EXPECT_EQ(fetched_state("1.2.3.1"), "");
  EXPECT_EQ(fetched_state("1.2.3.2"), "in the folder");
  EXPECT_EQ(window_.ticked_count().text(), "2 of 2 ticked, 1 of them in the folder already");
  EXPECT_EQ(window_.fetch_button().text(), "Fetch 1");
  EXPECT_EQ(window_.to_fetch(), 1u);
  // Both are still handed on when fetched.
  EXPECT_EQ(window_.ticked_recordings().size(), 2u);
  table.item(window_.row_of("1.2.3.1"), 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(window_.fetch_button().text(), "Open 1");
  EXPECT_TRUE(window_.fetch_button().isEnabled());
  EXPECT_EQ(window_.to_fetch(), 0u);
  // A new search looks in the folder again.
  window_.show_recordings({recording("P-7", "2024-03-02 08:30:00", "1.2.3.2")});
  EXPECT_EQ(fetched_state("1.2.3.2"), "in the folder");
}

// Until the window has taken its worker's answer, or 10 s.
bool answered(const archive_window& window) {
  QElapsedTimer waited;
  waited.start();
  while (window.busy() && waited.elapsed() < 10000) QTest::qWait(10);
  return !window.busy();
}

// The window reaches its archive only through the connection it is given: here a fake, no server.
class archive_window_fake_test : public archive_window_test {
 protected:
  void SetUp() override {
    archive_window_test::SetUp();
    window_.open_archives_with(test::fake_archive(held_));
    held_->recordings = {recording("P-7", "2024-03-05 14:07:09", "1.2.3.2"),
                         recording("P-8", "2024-03-02 10:00:00", "1.2.3.9"),
                         recording("P-7", "2024-03-01 08:30:00", "1.2.3.1")};
    held_->bytes = {{"1.2.3.1", "first"}, {"1.2.3.2", "second"}};
  }
  std::shared_ptr<test::fake_archive_holdings> held_ =
      std::make_shared<test::fake_archive_holdings>();
};

TEST_F(archive_window_fake_test, a_search_lists_what_the_archive_finds_for_the_patient_typed) {
  window_.patient_field().setText(" P-7 ");
  window_.from_ticked().setChecked(true);
  window_.from_date().setDate(QDate(2024, 3, 1));
  QTest::mouseClick(&window_.search_button(), Qt::LeftButton);
  ASSERT_TRUE(answered(window_));
  ASSERT_EQ(held_->asked.size(), 1u);
  EXPECT_EQ(held_->asked[0].patient_id, "P-7");
  EXPECT_EQ(held_->asked[0].from_date, "20240301");
  EXPECT_EQ(held_->asked[0].to_date, "");
  ASSERT_EQ(window_.table().rowCount(), 2);
  EXPECT_EQ(window_.table().item(0, archive_window::sop_instance_uid_column)->text(), "1.2.3.1");
  EXPECT_EQ(window_.table().item(1, archive_window::sop_instance_uid_column)->text(), "1.2.3.2");
  EXPECT_EQ(window_.message().text(),
            "2 recording(s) found. Untick those you do not want, then press Fetch.");
  // Another patient's ID finds nothing of P-7's.
  window_.patient_field().setText("P-6");
  QTest::mouseClick(&window_.search_button(), Qt::LeftButton);
  ASSERT_TRUE(answered(window_));
  EXPECT_EQ(window_.table().rowCount(), 0);
  EXPECT_EQ(window_.message().text(),
            "PACS holds no waveform recordings of patient P-6 in that date range.");
}

TEST_F(archive_window_fake_test, what_the_archive_answers_with_a_failure_is_said_as_it_said_it) {
  held_->failure = "the archive PACS cannot be reached: connection refused";
  QTest::mouseClick(&window_.search_button(), Qt::LeftButton);
  ASSERT_TRUE(answered(window_));
  EXPECT_EQ(window_.message().text().toStdString(), held_->failure);
  EXPECT_EQ(window_.table().rowCount(), 0);
  EXPECT_TRUE(window_.search_button().isEnabled());
}

TEST_F(archive_window_fake_test, a_fetch_hands_on_the_files_the_archive_wrote_in_start_order) {
  const test::temp_folder folder;
  window_.set_folder(QString::fromStdString(folder.path("fetched")));
  QTest::mouseClick(&window_.search_button(), Qt::LeftButton);
  ASSERT_TRUE(answered(window_));
  std::vector<std::string> handed_on;
  QObject::connect(&window_, &archive_window::fetched,
                   [&](const std::vector<std::string>& paths) { handed_on = paths; });
  QTest::mouseClick(&window_.fetch_button(), Qt::LeftButton);
  ASSERT_TRUE(answered(window_));
  ASSERT_EQ(handed_on.size(), 2u) << window_.message().text().toStdString();
  EXPECT_EQ(test::read_file(handed_on[0]), "first");
  EXPECT_EQ(test::read_file(handed_on[1]), "second");
  EXPECT_EQ(window_.progress().value(), 2);
  EXPECT_EQ(window_.table().item(window_.row_of("1.2.3.1"), archive_window::fetched_column)->text(),
            "in the folder");
}

TEST(archive_window_choice, offers_the_archives_the_first_chosen_and_another_clears_the_list) {
  archive_settings second = unasked_archive();
  second.name = "PACS-secure";
  archive_window window({unasked_archive(), second}, "P-7");
  window.show();
  QComboBox& choice = window.archive_choice();
  ASSERT_EQ(choice.count(), 2);
  EXPECT_EQ(choice.itemText(0), "PACS");
  EXPECT_EQ(choice.itemText(1), "PACS-secure");
  EXPECT_EQ(choice.currentIndex(), 0);
  EXPECT_TRUE(choice.isEnabled());
  EXPECT_EQ(window.archive()->name, "PACS");
  EXPECT_EQ(window.windowTitle(), "PACS - Archive - motion-export");
  window.show_recordings({recording("P-7", "2024-03-01 08:30:00", "1.2.3.1")});
  choice.setCurrentIndex(1);
  EXPECT_EQ(window.archive()->name, "PACS-secure");
  EXPECT_EQ(window.windowTitle(), "PACS-secure - Archive - motion-export");
  // What one archive found is not another's to fetch.
  EXPECT_EQ(window.table().rowCount(), 0);
  EXPECT_FALSE(window.fetch_button().isEnabled());
  EXPECT_EQ(window.patient_field().text(), "P-7");
  EXPECT_TRUE(window.search_button().isEnabled());
}

TEST(archive_window_choice, none_configured_is_said_and_nothing_can_be_searched) {
  archive_window window(std::vector<archive_settings>{}, "P-7", "No archive is configured: …");
  window.show();
  EXPECT_EQ(window.archive(), nullptr);
  EXPECT_EQ(window.archive_choice().count(), 0);
  EXPECT_FALSE(window.archive_choice().isEnabled());
  EXPECT_FALSE(window.search_button().isEnabled());
  EXPECT_EQ(window.message().text(), "No archive is configured: …");
  EXPECT_EQ(window.windowTitle(), "Archive - motion-export");
  window.search();
  EXPECT_FALSE(window.busy());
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
      // The menu's "motion-export (archive)": the window offers the configured archives.
      {"archive without a name", strings{"motion-export", "--archive"}, "", "", ""},
      {"archive without a name before another option",
       strings{"motion-export", "--archive", "--patient", "7"}, "", "7", ""},
      {"archive with an empty name", strings{"motion-export", "--archive", "", "--patient=7"}, "",
       "7", ""},
      {"archive with equals and no name", strings{"motion-export", "--archive="}, "", "", ""},
      {"archive without a name after the others",
       strings{"motion-export", "--archives", "/a.ini", "--archive"}, "", "", "/a.ini"},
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
      {{"motion-export", "--archive", "PACS", "--patient"}, "--patient"},
      {{"motion-export", "--archive", "--patient"}, "--patient"},
      {{"motion-export", "--archives", "", "--archive", "PACS"}, "--archives"},
      {{"motion-export", "--archive", "--archives"}, "--archives"},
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

// The archives offered: the one named, or all of the configuration file read, by their names;
// with none, where the administrator configures them.
TEST(desktop_arguments, the_window_offers_the_archive_named_or_every_configured_one) {
  const test::temp_folder folder;
  const std::string archives = folder.path("archives.ini");
  test::write_file(archives,
                   "[PACS-secure]\nhost = 127.0.0.1\nport = 2762\ncalled_ae = A\ncalling_ae = B\n"
                   "[PACS]\nhost = 127.0.0.1\nport = 104\ncalled_ae = A\ncalling_ae = B\n");
  const std::string comments_only = folder.path("comments.ini");
  test::write_file(comments_only, "; [PACS]\n; host = pacs.hospital.example\n");
  const auto names_of = [](const offered_archives& offered) {
    std::vector<std::string> names;
    for (const archive_settings& archive : offered.archives) names.push_back(archive.name);
    return names;
  };
  using names = std::vector<std::string>;
  desktop_arguments asked;
  asked.archives_file = archives;
  asked.archive = "PACS-secure";
  EXPECT_EQ(names_of(archives_offered(asked)), names{"PACS-secure"});
  asked.archive = "";
  const offered_archives every = archives_offered(asked);
  // In the order written: the first is the one the administrator put first.
  EXPECT_EQ(names_of(every), (names{"PACS-secure", "PACS"}));
  EXPECT_EQ(every.note, "");
  EXPECT_EQ(every.archives[1].port, 104);

  // A section with a fault is not offered, and the note names it with its fault; with every
  // section faulty, nothing is offered.
  const std::string one_faulty = folder.path("one_faulty.ini");
  test::write_file(one_faulty,
                   "[PACS-other]\nhost = 127.0.0.1\n"
                   "[PACS]\nhost = 127.0.0.1\nport = 104\ncalled_ae = A\ncalling_ae = B\n");
  asked.archives_file = one_faulty;
  const offered_archives some = archives_offered(asked);
  EXPECT_EQ(names_of(some), names{"PACS"});
  EXPECT_EQ(some.note, "Not offered, as their sections have a fault:\n" + one_faulty +
                           ": [PACS-other] port: is missing");
  const std::string all_faulty = folder.path("all_faulty.ini");
  test::write_file(all_faulty, "[PACS-other]\nhost = 127.0.0.1\n");
  asked.archives_file = all_faulty;
  const offered_archives none_usable = archives_offered(asked);
  EXPECT_TRUE(none_usable.archives.empty());
  EXPECT_EQ(none_usable.note.rfind("No archive can be asked: every section of " + all_faulty +
                                       " has a fault.\n" + all_faulty +
                                       ": [PACS-other] port: is missing\nThe administrator",
                                   0),
            0u)
      << none_usable.note;

  asked.archives_file = comments_only;
  const offered_archives none = archives_offered(asked);
  EXPECT_TRUE(none.archives.empty());
  // Said plainly, with the file read and where the administrator puts the archives.
  EXPECT_EQ(none.note.rfind("No archive is configured: " + comments_only +
                                " describes none. The administrator configures the "
                                "archives in ",
                            0),
            0u)
      << none.note;
  const std::vector<std::string> places = archive_configuration_places({});
  EXPECT_NE(none.note.find(places.back()), std::string::npos) << none.note;
  EXPECT_NE(none.note.find("administrator's guide says under \"Archives (PACS)\""),
            std::string::npos)
      << none.note;

  // A named archive that is not there, and a file given that is not there, stop as before.
  asked.archives_file = archives;
  asked.archive = "NOPE";
  EXPECT_THROW(archives_offered(asked), archive_error);
  asked.archive = "";
  asked.archives_file = folder.path("absent.ini");
  EXPECT_THROW(archives_offered(asked), archive_error);
}

// With no configuration file at all, every place looked in is named.
TEST(desktop_arguments, with_no_archives_file_at_all_the_window_names_every_place) {
  const std::string machine_file = archive_configuration_places({}).back();
  if (std::filesystem::exists(machine_file))
    GTEST_SKIP() << "this machine has its own " << machine_file
                 << " (the Debian package's, installed by its test meanwhile?)";
  const test::temp_folder folder;
  // The user's file is looked for in a folder of the test's.
#ifdef _WIN32
  const char* user_folder = "APPDATA";
#else
  const char* user_folder = "XDG_CONFIG_HOME";
#endif
  const QByteArray was = qgetenv(user_folder);
  qputenv(user_folder, QByteArray::fromStdString(folder.path("config")));
  const std::vector<std::string> looked_in = archive_configuration_places({});
  const offered_archives nowhere = archives_offered(desktop_arguments{"", "", ""});
  qputenv(user_folder, was);
  ASSERT_EQ(looked_in.size(), 2u);
  EXPECT_EQ(looked_in[0].rfind(folder.path("config"), 0), 0u) << looked_in[0];
  EXPECT_TRUE(nowhere.archives.empty());
  EXPECT_EQ(nowhere.note.rfind("No archive is configured: none of " + looked_in[0] + ", " +
                                   looked_in[1] + " exists. The administrator configures",
                               0),
            0u)
      << nowhere.note;
}

}  // namespace
}  // namespace motion
