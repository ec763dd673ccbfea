/*
 * Writes small DICOM files with chosen attributes, reads them with read_recording_identity and
 * compares the resulting strings, then checks how patients_of groups identities and how
 * patient_name_for_people joins names. The file tests share write_with, which replaces the file at
 * the given path, so one path serves a whole table of cases. The grouping and name tests build
 * identities in memory and need no file. Files that cannot be read are expected to end in an
 * export_error with the path at the front of its message.
 */
#include "waveform/recording_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/export_error.h"
#include "files/file_path.h"
#include "tests/test_support.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

using attribute = std::pair<std::string, std::optional<std::string>>;
using field = std::string recording_identity::*;

// A recording of the three motion channels with the given data set attributes, as raw bytes.
void write_with(const std::string& path, std::vector<attribute> attributes,
                writer::transfer_syntax syntax = writer::transfer_syntax::explicit_little,
                std::size_t samples = 4) {
  writer::recording_spec recording;
  recording.syntax = syntax;
  // Three channels of `samples` values each, every value 7: the default of 4 samples makes 12
  // values. The parentheses select the count-and-value constructor; braces would make a list of
  // two numbers.
  recording.groups.push_back(test::motion_group(std::vector<std::int64_t>(3 * samples, 7)));
  recording.attributes = std::move(attributes);
  writer::write_recording(path, recording);
}

// StudyTime and AcquisitionDateTime carry fractions, and the offset stands apart in
// TimezoneOffsetFromUTC, so reading this set shows fractions dropped and the offset joined on:
// 20240301093016.25 with +0100 becomes "2024-03-01 09:30:16 +0100". The expected strings of the
// next test depend on these values.
const std::vector<attribute> every_attribute = {
    {"SpecificCharacterSet", "ISO_IR 100"},
    {"PatientName", "Doe^John^Q^Dr.^Jr."},
    {"PatientID", "12345"},
    {"IssuerOfPatientID", "General Hospital"},
    {"PatientBirthDate", "19700101"},
    {"PatientSex", "M"},
    {"StudyDate", "20240301"},
    {"StudyTime", "093015.123456"},
    {"StudyDescription", "Motion review"},
    {"AccessionNumber", "ACC-7"},
    {"AcquisitionDateTime", "20240301093016.25"},
    {"TimezoneOffsetFromUTC", "+0100"},
    {"Manufacturer", "Example Devices"},
    {"ManufacturerModelName", "Tracker 3"},
    {"DeviceSerialNumber", "SN-0042"},
    {"SoftwareVersions", "4.2.1"},
    {"InstitutionName", "General Hospital"},
    {"SOPInstanceUID", "1.2.3.4.5"},
};

// The expected strings are the same for all four encodings, because byte order, explicit or
// implicit value representations and deflate change only how the data set is stored.
TEST(recording_identity, every_attribute_read_in_every_transfer_syntax) {
  test::temp_folder folder;
  const auto path = folder.path("recording.dcm");
  for (const auto syntax :
       {writer::transfer_syntax::explicit_little, writer::transfer_syntax::implicit_little,
        writer::transfer_syntax::explicit_big, writer::transfer_syntax::deflated}) {
    SCOPED_TRACE(static_cast<int>(syntax));
    write_with(path, every_attribute, syntax);
    const recording_identity identity = read_recording_identity(path);
    EXPECT_EQ(identity.file, path);
    // The stored order is family, given, middle, prefix, suffix: the prefix moves to the front,
    // the family name goes to capitals, and the suffix follows a comma.
    EXPECT_EQ(identity.patient_name, "Dr. DOE, John Q, Jr.");
    EXPECT_EQ(identity.patient_name_ideographic, "");
    EXPECT_EQ(identity.patient_name_as_stored, "Doe^John^Q^Dr.^Jr.");
    EXPECT_EQ(identity.patient_id, "12345");
    EXPECT_EQ(identity.patient_id_as_stored, "12345");
    EXPECT_EQ(identity.issuer_of_patient_id, "General Hospital");
    EXPECT_EQ(identity.patient_birth_date, "1970-01-01");
    EXPECT_EQ(identity.patient_sex, "M");
    EXPECT_EQ(identity.study_date, "2024-03-01");
    EXPECT_EQ(identity.study_time, "09:30:15");
    EXPECT_EQ(identity.study_description, "Motion review");
    EXPECT_EQ(identity.accession_number, "ACC-7");
    EXPECT_EQ(identity.recording_start, "2024-03-01 09:30:16 +0100");
    EXPECT_EQ(identity.manufacturer, "Example Devices");
    EXPECT_EQ(identity.manufacturer_model_name, "Tracker 3");
    EXPECT_EQ(identity.device_serial_number, "SN-0042");
    EXPECT_EQ(identity.software_versions, "4.2.1");
    EXPECT_EQ(identity.institution_name, "General Hospital");
    EXPECT_EQ(identity.sop_instance_uid, "1.2.3.4.5");
    EXPECT_FALSE(identity.replaced_characters);
  }
}

// One row of the value table: the attributes written to the file, the member of recording_identity
// they should show up in, and the text expected there. `what` names the row in a failure.
struct value_case {
  const char* what;
  std::vector<attribute> attributes;
  // A pointer to member, so a single loop can check a different string of the identity for each
  // row.
  field read;
  std::string expected;
  // False unless a row says otherwise; the loop compares it for every row, so a row with decodable
  // text also checks that the flag stays off.
  bool replaced = false;
};

// A nullopt value leaves an attribute out of the file, while "" writes it without a value. A date
// or time that is not valid comes back unchanged rather than as nothing: 19000229 stays 19000229,
// since 1900 was no leap year, while 20000229 becomes 2000-02-29. The NUL row gives std::string
// its length of 6, as the text would otherwise end at the NUL. Only the last two rows expect
// replaced characters.
const value_case value_cases[] = {
    // Absent, empty and only spaces all read as nothing recorded.
    {"name absent", {{"PatientName", std::nullopt}}, &recording_identity::patient_name, ""},
    {"name empty", {{"PatientName", ""}}, &recording_identity::patient_name_as_stored, ""},
    {"ID absent", {}, &recording_identity::patient_id, ""},
    {"ID empty", {{"PatientID", ""}}, &recording_identity::patient_id, ""},
    {"ID only spaces", {{"PatientID", "    "}}, &recording_identity::patient_id, ""},
    {"description only spaces",
     {{"StudyDescription", "  "}},
     &recording_identity::study_description,
     ""},
    {"birth date empty", {{"PatientBirthDate", ""}}, &recording_identity::patient_birth_date, ""},
    {"no start at all", {}, &recording_identity::recording_start, ""},
    // Padding around a value is no part of it, a NUL pad included.
    {"ID padded", {{"PatientID", " 123 "}}, &recording_identity::patient_id, "123"},
    {"ID padded with NUL",
     {{"PatientID", std::string("12345\0", 6)}},
     &recording_identity::patient_id,
     "12345"},

    // Dates and times: valid ones readable, others as stored.
    {"leap day",
     {{"PatientBirthDate", "20000229"}},
     &recording_identity::patient_birth_date,
     "2000-02-29"},
    {"no leap day in 1900",
     {{"PatientBirthDate", "19000229"}},
     &recording_identity::patient_birth_date,
     "19000229"},
    {"month 13",
     {{"PatientBirthDate", "19701301"}},
     &recording_identity::patient_birth_date,
     "19701301"},
    {"day 0", {{"StudyDate", "20240300"}}, &recording_identity::study_date, "20240300"},
    {"old dotted date",
     {{"StudyDate", "2024.03.01"}},
     &recording_identity::study_date,
     "2024.03.01"},
    {"short date", {{"StudyDate", "202403"}}, &recording_identity::study_date, "202403"},
    {"time of hours and minutes",
     {{"StudyTime", "0930"}},
     &recording_identity::study_time,
     "09:30"},
    {"time, one digit of fraction",
     {{"StudyTime", "235960.1"}},
     &recording_identity::study_time,
     "23:59:60"},
    {"hour 24", {{"StudyTime", "240000"}}, &recording_identity::study_time, "240000"},
    {"old time with colons",
     {{"StudyTime", "09:30:15"}},
     &recording_identity::study_time,
     "09:30:15"},
    {"seven digits of fraction",
     {{"StudyTime", "093015.1234567"}},
     &recording_identity::study_time,
     "093015.1234567"},

    // The recording's start: AcquisitionDateTime first, with its own offset before the data
    // set's, else ContentDate and ContentTime with the data set's offset.
    {"acquisition with its own offset",
     {{"AcquisitionDateTime", "20240301093016+0900"}, {"TimezoneOffsetFromUTC", "+0100"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30:16 +0900"},
    {"acquisition without offset",
     {{"AcquisitionDateTime", "20240301093016.123"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30:16"},
    {"acquisition before content",
     {{"AcquisitionDateTime", "20240301093016"},
      {"ContentDate", "20200101"},
      {"ContentTime", "120000"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30:16"},
    {"acquisition to the minute, west of UTC",
     {{"AcquisitionDateTime", "202403010930-0500"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30 -0500"},
    {"acquisition invalid",
     {{"AcquisitionDateTime", "20241301093016"}},
     &recording_identity::recording_start,
     "20241301093016"},
    {"content date and time",
     {{"ContentDate", "20240301"}, {"ContentTime", "093016.5"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30:16"},
    {"content date and time with offset",
     {{"ContentDate", "20240301"}, {"ContentTime", "093016"}, {"TimezoneOffsetFromUTC", "-0330"}},
     &recording_identity::recording_start,
     "2024-03-01 09:30:16 -0330"},
    {"content date alone",
     {{"ContentDate", "20240301"}},
     &recording_identity::recording_start,
     "2024-03-01"},
    {"content time without a date",
     {{"ContentTime", "093016"}},
     &recording_identity::recording_start,
     ""},

    // Names in other character sets.
    {"Latin-1 name",
     {{"SpecificCharacterSet", "ISO_IR 100"}, {"PatientName", "M\xfcller^J\xfcrgen"}},
     &recording_identity::patient_name,
     "M\u00dcLLER, J\u00fcrgen"},
    {"Latin-1 name as stored",
     {{"SpecificCharacterSet", "ISO_IR 100"}, {"PatientName", "M\xfcller^J\xfcrgen"}},
     &recording_identity::patient_name_as_stored,
     "M\u00fcller^J\u00fcrgen"},
    // The DICOM standard's own example of a Japanese name in ISO 2022 (JIS X 0208 in G0).
    {"Japanese name, alphabetic",
     {{"SpecificCharacterSet", "\\ISO 2022 IR 87"},
      {"PatientName",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"}},
     &recording_identity::patient_name,
     "YAMADA, Tarou"},
    {"Japanese name, ideographic",
     {{"SpecificCharacterSet", "\\ISO 2022 IR 87"},
      {"PatientName",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"}},
     &recording_identity::patient_name_ideographic,
     "\u5c71\u7530 \u592a\u90ce"},
    // Without a Specific Character Set only ASCII is declared: a Latin-1 byte cannot be decoded.
    {"undeclared Latin-1 byte",
     {{"PatientName", "M\xfcller^Hans"}},
     &recording_identity::patient_name,
     "M\ufffdLLER, Hans",
     true},
    {"undeclared byte in another value",
     {{"StudyDescription", "Bewegung \xe4"}},
     &recording_identity::study_description,
     "Bewegung \ufffd",
     true},
};

TEST(recording_identity, values_absent_padded_dated_and_in_other_character_sets) {
  test::temp_folder folder;
  const auto path = folder.path("recording.dcm");
  for (const value_case& c : value_cases) {
    SCOPED_TRACE(c.what);
    write_with(path, c.attributes);
    const recording_identity identity = read_recording_identity(path);
    // Member access binds tighter than .*, so this reads identity.*(c.read).
    EXPECT_EQ(identity.*c.read, c.expected);
    EXPECT_EQ(identity.replaced_characters, c.replaced);
  }
}

// The waveforms come after the identifiers in the data set and are never parsed for them: a
// recording whose Waveform Data is cut short by the end of the file still gives its identity.
TEST(recording_identity, waveform_data_cut_short_is_not_read) {
  test::temp_folder folder;
  const auto path = folder.path("recording.dcm");
  write_with(path, {{"PatientName", "Doe^Jane"}, {"PatientID", "77"}},
             writer::transfer_syntax::explicit_little, 100'000);
  // The file holds 3 * 100,000 sample values, so even at one byte each the 100,000 bytes taken off
  // the end come from the samples and leave the identifiers whole.
  std::filesystem::resize_file(to_fs_path(path),
                               std::filesystem::file_size(to_fs_path(path)) - 100'000);
  EXPECT_THROW(read_dicom(path), export_error);  // the fixture is really damaged

  const recording_identity identity = read_recording_identity(path);
  EXPECT_EQ(identity.patient_name, "DOE, Jane");
  EXPECT_EQ(identity.patient_id, "77");
}

// Each kind of damage has its own message, and each message starts with the path, so a failure
// among many files can be traced to one of them.
TEST(recording_identity, files_that_cannot_be_read_are_named) {
  test::temp_folder folder;
  struct damaged_case {
    const char* what;
    std::string path;
    std::string expected_message;
  };
  const auto not_dicom = folder.path("notes.dcm");
  // Long enough to hold the 128-byte preamble and the DICM mark after it, but with x where the
  // mark belongs.
  test::write_file(not_dicom, std::string(200, 'x'));

  // Cut off inside the patient's name.
  const auto cut = folder.path("cut.dcm");
  write_with(cut, {{"PatientName", std::string(200, 'A')}});
  const std::string whole = test::read_file(cut);
  // Keeps everything up to the name and the first 100 of its 200 bytes, so the element's length
  // promises more than the file holds.
  test::write_file(cut, whole.substr(0, whole.find(std::string(200, 'A')) + 100));

  const auto too_long = folder.path("long_name.dcm");
  write_with(too_long, {{"PatientName", std::string(20'000, 'A')}});

  // Every expected text is the start of a message. For the missing file it ends after the colon,
  // leaving the reason that follows unchecked.
  const damaged_case cases[] = {
      {"not DICOM", not_dicom, not_dicom + ": is not a DICOM file"},
      {"missing", folder.path("missing.dcm"), folder.path("missing.dcm") + ": "},
      {"cut short", cut, cut + ": is damaged or truncated"},
      {"name too long", too_long,
       too_long + ": PatientName (0010,0010) is 20000 bytes long, longer than any identifier"},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      read_recording_identity(c.path);
      ADD_FAILURE() << "no export_error";
    } catch (const export_error& failure) {
      // rfind with position 0 can match only at the start, so this is a starts-with test.
      EXPECT_EQ(std::string(failure.what()).rfind(c.expected_message, 0), 0u) << failure.what();
    }
  }
}

// Makes an identity without a file. The readable name is the stored one with "NAME OF " in front,
// so the two differ and the expected results show which of them a group carries; an empty name
// stays empty, as for a recording that has none.
recording_identity of_patient(std::string file, std::string name, std::string id) {
  recording_identity identity;
  identity.file = std::move(file);
  identity.patient_name_as_stored = name;
  identity.patient_name = name.empty() ? "" : "NAME OF " + name;
  // Assignments run from right to left: the ID is moved into patient_id_as_stored and copied from
  // there.
  identity.patient_id = identity.patient_id_as_stored = std::move(id);
  return identity;
}

// Files belong together only when ID, issuer and name all agree. The groups come in the order in
// which their first files appear, and files keep their order within a group.
TEST(recording_identity, files_grouped_by_patient_in_the_order_of_their_first_file) {
  // The IDs "1" and "10" share a first character and a name, so comparing only part of an ID would
  // join them.
  const recording_identity a1 = of_patient("a1.dcm", "Doe^John", "1"),
                           a2 = of_patient("a2.dcm", "Doe^John", "1"),
                           b = of_patient("b.dcm", "Roe^Jane", "2"),
                           same_id_other_name = of_patient("c.dcm", "Doe^Joan", "1"),
                           same_name_other_id = of_patient("d.dcm", "Doe^John", "10"),
                           nameless = of_patient("e.dcm", "", "");
  // Copies that keep the file names of a1 and a2 and differ from them in the issuer alone. Next to
  // a1, which has no issuer, they make three patients: a missing issuer is not taken to match
  // either one.
  recording_identity hosp_a = a1, hosp_b = a2;
  hosp_a.issuer_of_patient_id = "HOSP-A";
  hosp_b.issuer_of_patient_id = "HOSP-B";
  struct grouping_case {
    const char* what;
    std::vector<recording_identity> identities;
    std::vector<patient_files> expected;
  };
  // In the expected groups the fields are name, ID, files and issuer; where the issuer is left out
  // it is empty.
  const grouping_case cases[] = {
      {"no files", {}, {}},
      {"one patient", {a1, a2}, {{"NAME OF Doe^John", "1", {"a1.dcm", "a2.dcm"}}}},
      {"two patients, interleaved",
       {a1, b, a2},
       {{"NAME OF Doe^John", "1", {"a1.dcm", "a2.dcm"}}, {"NAME OF Roe^Jane", "2", {"b.dcm"}}}},
      {"same ID, another name",
       {a1, same_id_other_name},
       {{"NAME OF Doe^John", "1", {"a1.dcm"}}, {"NAME OF Doe^Joan", "1", {"c.dcm"}}}},
      {"same ID and name, another issuer",
       {hosp_a, hosp_b, a1},
       {{"NAME OF Doe^John", "1", {"a1.dcm"}, "HOSP-A"},
        {"NAME OF Doe^John", "1", {"a2.dcm"}, "HOSP-B"},
        {"NAME OF Doe^John", "1", {"a1.dcm"}}}},
      {"three patients: same name, another ID, and none",
       {nameless, a1, same_name_other_id, a2},
       {{"", "", {"e.dcm"}},
        {"NAME OF Doe^John", "1", {"a1.dcm", "a2.dcm"}},
        {"NAME OF Doe^John", "10", {"d.dcm"}}}},
  };
  for (const grouping_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<patient_files> patients = patients_of(c.identities);
    // Has to stop the test on a mismatch, because the loop below indexes c.expected by the
    // position in `patients`.
    ASSERT_EQ(patients.size(), c.expected.size());
    for (std::size_t p = 0; p < patients.size(); ++p) {
      EXPECT_EQ(patients[p].patient_name, c.expected[p].patient_name);
      EXPECT_EQ(patients[p].patient_id, c.expected[p].patient_id);
      EXPECT_EQ(patients[p].files, c.expected[p].files);
      EXPECT_EQ(patients[p].issuer_of_patient_id, c.expected[p].issuer_of_patient_id);
    }
  }
}

// The four combinations of the two groups: none gives an empty text, either one alone is shown as
// it is, and only both together put the ideographic name in parentheses.
TEST(recording_identity, patient_name_for_people_joins_the_groups) {
  recording_identity identity;
  EXPECT_EQ(patient_name_for_people(identity), "");
  identity.patient_name_ideographic = "\u5c71\u7530 \u592a\u90ce";
  EXPECT_EQ(patient_name_for_people(identity), "\u5c71\u7530 \u592a\u90ce");
  identity.patient_name = "YAMADA, Tarou";
  EXPECT_EQ(patient_name_for_people(identity), "YAMADA, Tarou (\u5c71\u7530 \u592a\u90ce)");
  identity.patient_name_ideographic.clear();
  EXPECT_EQ(patient_name_for_people(identity), "YAMADA, Tarou");
}

}  // namespace
}  // namespace motion
