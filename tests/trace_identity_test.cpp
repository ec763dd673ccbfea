// Whom the trace window's recordings are of: the patient in its title, and the warning above the
// traces when the files are of several patients.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "files/file_path.h"
#include "report/patients_shown.h"
#include "trace_test_support.h"
#include "waveform/recording_identity.h"
#include "window/trace_window.h"

namespace motion::test {
namespace {

const QString files_title = "run_1.dcm (+2 more) - Motion traces";

TEST(patients_shown, the_title_names_the_one_patient_and_counts_several) {
  struct title_case {
    const char* what;
    std::vector<patient_files> patients;
    QString expected;
  };
  const title_case cases[] = {
      {"no identifiers", {}, files_title},
      {"name and ID",
       {{"YAMADA, Tarou (\u5c71\u7530 \u592a\u90ce)", "12345", {"/d/run_1.dcm"}}},
       "YAMADA, Tarou (\u5c71\u7530 \u592a\u90ce) \u00b7 ID 12345 \u2014 " + files_title},
      {"name alone", {{"DOE, Jane", "", {"/d/run_1.dcm"}}}, "DOE, Jane \u2014 " + files_title},
      {"ID alone", {{"", "77", {"/d/run_1.dcm"}}}, "ID 77 \u2014 " + files_title},
      {"neither", {{"", "", {"/d/run_1.dcm"}}}, files_title},
      {"two patients",
       {{"DOE, Jane", "77", {"/d/run_1.dcm"}}, {"ROE, Rick", "78", {"/d/run_2.dcm"}}},
       "2 different patients \u2014 " + files_title},
  };
  for (const title_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(title_with_patient(c.patients, files_title), c.expected);
  }
}

TEST(patients_shown, the_warning_lists_each_patient_with_their_files) {
  const patient_files jane{"DOE, Jane", "77", {"/d/run_1.dcm", "/d/run_3.dcm"}};
  const patient_files rick{"ROE, Rick", "78", {"/d/run_2.dcm"}};
  const patient_files nobody{"", "", {"/d/old.dcm"}};
  EXPECT_EQ(several_patients_warning({}), "");
  EXPECT_EQ(several_patients_warning({jane}), "");
  EXPECT_EQ(several_patients_warning({jane, rick}),
            "Recordings of 2 different patients\n"
            "DOE, Jane \u00b7 ID 77: run_1.dcm, run_3.dcm\n"
            "ROE, Rick \u00b7 ID 78: run_2.dcm");
  EXPECT_EQ(several_patients_warning({rick, nobody, jane}),
            "Recordings of 3 different patients\n"
            "ROE, Rick \u00b7 ID 78: run_2.dcm\n"
            "No name or ID recorded: old.dcm\n"
            "DOE, Jane \u00b7 ID 77: run_1.dcm, run_3.dcm");
}

class trace_identity_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::int64_t> samples;
    for (int s = 0; s < 200; ++s) samples.insert(samples.end(), {s % 40, s % 30 - 15, s % 7});
    run_ = export_groups(folder_,
                         {motion_group(samples), motion_group(samples), motion_group(samples)});
    window_ =
        std::make_unique<trace_window>(run_.df, run_.chs, run_.files, run_.sampling_frequency);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
  }

  // The identity of the recording `k` as read from a file of one patient's.
  recording_identity of_patient(std::size_t k, std::string name, std::string id) {
    recording_identity identity;
    identity.file = run_.files[k].path;
    identity.patient_name_as_stored = identity.patient_name = std::move(name);
    identity.patient_id_as_stored = identity.patient_id = std::move(id);
    return identity;
  }

  temp_folder folder_;
  export_result run_;
  std::unique_ptr<trace_window> window_;
};

TEST_F(trace_identity_test, several_patients_show_a_warning_above_the_traces) {
  const QString files_title = window_->windowTitle();
  window_->show_identities({of_patient(0, "DOE, Jane", "77"), of_patient(1, "ROE, Rick", "78"),
                            of_patient(2, "DOE, Jane", "77")});
  QApplication::processEvents();
  const QLabel& warning = window_->several_patients();
  ASSERT_TRUE(warning.isVisible());
  EXPECT_EQ(warning.text(),
            "Recordings of 2 different patients\n"
            "DOE, Jane \u00b7 ID 77: recording_0.dcm, recording_2.dcm\n"
            "ROE, Rick \u00b7 ID 78: recording_1.dcm");
  // Above the traces, across them, and not over them.
  const QPoint warning_bottom = warning.mapTo(window_.get(), warning.rect().bottomLeft());
  const QPoint plot_top = window_->plot().mapTo(window_.get(), QPoint(0, 0));
  EXPECT_LT(warning_bottom.y(), plot_top.y());
  EXPECT_GE(warning.width(), window_->plot().width());
  EXPECT_EQ(window_->windowTitle(), "2 different patients \u2014 " + files_title);
  EXPECT_EQ(window_->identities().size(), 3u);

  // The same files again, now all of one patient: no warning, the patient in the title.
  window_->show_identities({of_patient(0, "DOE, Jane", "77"), of_patient(1, "DOE, Jane", "77"),
                            of_patient(2, "DOE, Jane", "77")});
  EXPECT_FALSE(warning.isVisible());
  EXPECT_EQ(window_->windowTitle(), "DOE, Jane \u00b7 ID 77 \u2014 " + files_title);

  // Identifiers that could not be read: the window as it was.
  window_->show_identities({});
  EXPECT_FALSE(warning.isVisible());
  EXPECT_EQ(window_->windowTitle(), files_title);
}

TEST_F(trace_identity_test, a_recording_given_twice_is_warned_of_above_the_traces) {
  std::vector<recording_identity> identities = {of_patient(0, "DOE, Jane", "77"),
                                                of_patient(1, "DOE, Jane", "77"),
                                                of_patient(2, "DOE, Jane", "77")};
  identities[0].sop_instance_uid = identities[2].sop_instance_uid = "1.2.3.4";
  identities[1].sop_instance_uid = "1.2.3.5";
  // The same file again, under the same name: its own UID says it is the same recording.
  identities[2].file = identities[0].file;
  window_->show_identities(identities);
  QApplication::processEvents();
  const QLabel& warning = window_->several_patients();
  ASSERT_TRUE(warning.isVisible());
  EXPECT_EQ(warning.text(),
            "The same recording is included twice: recording_0.dcm (SOPInstanceUID 1.2.3.4)");
  EXPECT_EQ(window_->windowTitle().left(14), "DOE, Jane \u00b7 ID");  // one patient still

  // Files without a UID are the same recording when their bytes are.
  for (auto& identity : identities) identity.sop_instance_uid.clear();
  window_->show_identities(identities);
  EXPECT_TRUE(
      warning.text().startsWith("The same recording is included twice: recording_0.dcm "
                                "(SHA-256 "))
      << warning.text().toStdString();
  identities[2].file = run_.files[2].path;  // another file, other bytes
  window_->show_identities(identities);
  EXPECT_FALSE(warning.isVisible());
}

// One ID of two issuers is two patients: the warning names both, and Report… says that no report
// is made of them, and why, instead of writing a page.
TEST_F(trace_identity_test, the_same_id_of_two_issuers_is_two_patients_and_gets_no_report) {
  std::vector<recording_identity> identities = {of_patient(0, "DOE, Jane", "77"),
                                                of_patient(1, "DOE, Jane", "77"),
                                                of_patient(2, "DOE, Jane", "77")};
  identities[0].issuer_of_patient_id = identities[2].issuer_of_patient_id = "HOSP-A";
  identities[1].issuer_of_patient_id = "HOSP-B";
  const QString files_title = window_->windowTitle();
  window_->show_identities(identities);
  QApplication::processEvents();
  const QLabel& warning = window_->several_patients();
  ASSERT_TRUE(warning.isVisible());
  EXPECT_EQ(warning.text(),
            "Recordings of 2 different patients\n"
            "DOE, Jane \u00b7 ID 77 (issuer: HOSP-A): recording_0.dcm, recording_2.dcm\n"
            "DOE, Jane \u00b7 ID 77 (issuer: HOSP-B): recording_1.dcm");
  EXPECT_EQ(window_->windowTitle(), "2 different patients \u2014 " + files_title);

  const std::string report = folder_.path("report.pdf");
  const QString said = test::message_box_text(
      [&] { EXPECT_FALSE(window_->write_report_to(QString::fromStdString(report))); });
  EXPECT_EQ(said.toStdString(),
            "No report is written: the recordings are of 2 different patients (DOE, Jane, ID "
            "\"77\" (issuer \"HOSP-A\"): recording_0.dcm, recording_2.dcm; DOE, Jane, ID \"77\" "
            "(issuer \"HOSP-B\"): recording_1.dcm); make one report per patient.");
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(report)));

  // All of one issuer: one patient, with the issuer in the title.
  identities[1].issuer_of_patient_id = "HOSP-A";
  window_->show_identities(identities);
  EXPECT_FALSE(warning.isVisible());
  EXPECT_EQ(window_->windowTitle(),
            "DOE, Jane \u00b7 ID 77 (issuer: HOSP-A) \u2014 " + files_title);
}

// The name in the title is the one the file holds, decoded from its character set: here the
// DICOM standard's example of a Japanese name in ISO 2022.
TEST_F(trace_identity_test, the_title_has_the_name_decoded_from_the_file) {
  const std::string path = folder_.path("yamada.dcm");
  writer::recording_spec recording;
  recording.groups.push_back(motion_group({1, 2, 3}));
  recording.attributes = {
      {"SpecificCharacterSet", "\\ISO 2022 IR 87"},
      {"PatientName",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"},
      {"PatientID", "12345"}};
  writer::write_recording(path, recording);
  const QString files_title = window_->windowTitle();
  window_->show_identities({read_recording_identity(path)});
  EXPECT_EQ(window_->windowTitle(),
            "YAMADA, Tarou (\u5c71\u7530 \u592a\u90ce) \u00b7 ID 12345 \u2014 " + files_title);
  EXPECT_FALSE(window_->several_patients().isVisible());
}

}  // namespace
}  // namespace motion::test
