// motion-export-cli --report-dicom: the session report as a DICOM document, read back with DCMTK
// and byte by byte: its attributes, the patient and study as the recordings have them, the PDF
// inside, the study it joins, and the recordings it refuses to file; and its option on the
// command line.
#include "archive/report_document.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace motion {
namespace {

using action = command_line_request::action;
using test::read_file;

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Parses the arguments as the program would get them, with its own path in front. The parameter is
// a copy, so the caller's list stays as it was.
command_line_request parse(QStringList arguments) {
  arguments.prepend("/some/folder/motion-export-cli");
  return parse_command_line(arguments);
}

// Asking for the DICOM report does not ask for the PDF file too, so report_file stays empty. In
// the refused cases the message names the two outputs that would land in one file, and paths are
// compared by the file they mean, so "./r.pdf" clashes with "r.pdf". Without -o the text file's
// name comes from the recording, which is why "a.txt" clashes with the output for a.dcm.
TEST(report_dicom_command_line, is_read_and_checked_like_the_other_outputs) {
  const auto taken = parse({"a.dcm", "--report-dicom", "r.dcm", "--tolerance", "1"});
  ASSERT_EQ(taken.what, action::export_files) << taken.text;
  EXPECT_EQ(taken.report_dicom_file, "r.dcm");
  EXPECT_EQ(taken.report_file, "");
  EXPECT_EQ(taken.tolerance, 1.0);
  EXPECT_EQ(parse({"a.dcm"}).report_dicom_file, "");
  const std::string folder = std::filesystem::temp_directory_path().string();
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"a.dcm", "--report-dicom"}, "--report-dicom needs a path after it"},
      {{"--report-dicom", "", "a.dcm"}, "--report-dicom needs a path, not an empty text"},
      {{"--report-dicom", "r.dcm", "--report-dicom", "s.dcm", "a.dcm"},
       "--report-dicom is given more than once"},
      {{"--report-dicom", "a.txt", "a.dcm"},
       "the text file and the DICOM report cannot both be written to \"a.txt\""},
      {{"-o", "out.txt", "--report-dicom", "out.txt", "a.dcm"},
       "the text file and the DICOM report cannot both be written to \"out.txt\""},
      {{"--plot", "f.pdf", "--report-dicom", "f.pdf", "a.dcm"},
       "the figure and the DICOM report cannot both be written to \"f.pdf\""},
      {{"--summary", "s.tsv", "--report-dicom", "s.tsv", "a.dcm"},
       "the summary and the DICOM report cannot both be written to \"s.tsv\""},
      {{"--report", "r.pdf", "--report-dicom", "./r.pdf", "a.dcm"},
       "the report and the DICOM report cannot both be written to \"r.pdf\""},
      {{"--report-dicom", q(folder), "a.dcm"},
       "--report-dicom needs a file's path, and \"" + folder + "\" is a folder"},
  };
  for (const auto& c : cases) {
    const auto request = parse(c.arguments);
    EXPECT_EQ(request.what, action::usage_error) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(request.text, c.message) << c.arguments.join(' ').toStdString();
  }
  const auto help = parse({"--help"});
  EXPECT_NE(help.text.find("--report-dicom <PATH>"), std::string::npos) << help.text;
}

// The option is a switch that has a meaning only together with --archive and an export, so it is
// refused alone, with --archives-check, with --list, when given twice, and with a value.
TEST(report_dicom_command_line, file_report_goes_with_an_archive_and_an_export) {
  const auto taken =
      parse({"--archive", "PACS", "--patient", "P-1", "--file-report", "--tolerance", "1"});
  ASSERT_EQ(taken.what, action::export_files) << taken.text;
  EXPECT_TRUE(taken.file_report);
  EXPECT_EQ(taken.tolerance, 1.0);
  EXPECT_FALSE(parse({"--archive", "PACS", "--patient", "P-1"}).file_report);
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"--file-report", "a.dcm"}, "--file-report is given without --archive"},
      {{"--archives-check", "PACS", "--file-report"}, "--file-report is given without --archive"},
      {{"--archive", "PACS", "--patient", "P-1", "--file-report", "--file-report"},
       "--file-report is given more than once"},
      {{"--archive", "PACS", "--patient", "P-1", "--list", "--file-report"},
       "--list writes nothing, and --file-report is not for it"},
      {{"--archive", "PACS", "--patient", "P-1", "--list", "--report-dicom", "r.dcm"},
       "--list writes nothing, and --report-dicom is not for it"},
      {{"--archive", "PACS", "--patient", "P-1", "--file-report=yes"},
       "--file-report takes no value"},
  };
  for (const auto& c : cases) {
    const auto request = parse(c.arguments);
    EXPECT_EQ(request.what, action::usage_error) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(request.text, c.message) << c.arguments.join(' ').toStdString();
  }
}

test::program_run run_cli(
    const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  auto result = test::run_program(
      MOTION_EXPORT_CLI, arguments,
      {.environment = environment, .setup = {}, .limit = std::chrono::seconds(120)});
  // Windows ends lines with "\r\n"; without the carriage returns the expected messages can be
  // written once, with "\n".
  std::erase(result.err, '\r');
  return result;
}

using attributes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Nine values for three channels, so three samples each. The callers vary only the attributes; an
// entry without a value leaves that attribute out of the file.
void write_recording(const std::string& path, const attributes& with) {
  auto group = test::motion_group({250, -3, 700, 30, 150, -200, 260, 10, 690});
  writer::recording_spec recording;
  recording.groups.push_back(std::move(group));
  recording.attributes = with;
  writer::write_recording(path, recording);
}

// A patient with a name in ISO 8859-1 (Latin-1 bytes, no UTF-8) and every attribute the document
// copies that the writer can put.
const attributes latin1_patient = {
    {"SpecificCharacterSet", "ISO_IR 100"},
    {"PatientName", "M\xFCller^J\xFCrgen"},
    {"PatientID", "P-4711"},
    {"IssuerOfPatientID", "St. J\xF6rgen"},
    {"PatientBirthDate", "19610304"},
    {"PatientSex", "M"},
    {"PatientComments", "Gr\xFC\xDF Gott"},
    {"StudyInstanceUID", "1.2.826.0.1.3680043.10.1234.1"},
    {"StudyDate", "20261201"},
    {"StudyTime", "093015"},
    {"StudyID", "S-1"},
    {"StudyDescription", "Bestrahlung 3"},
    {"AccessionNumber", "ACC-778"},
    {"ReferringPhysicianName", "Sch\xF6n^Eva"},
    {"SeriesNumber", "4"},
};

// The same patient in UTF-8, in another study.
attributes with(attributes base, const attributes& changes) {
  // `base` is a copy, so shared sets such as latin1_patient are not changed. A keyword already
  // there gets its new value in place, and one that is not is added at the end. A value of {} is
  // stored like any other and makes the writer leave the attribute out: {"StudyID", {}} turns
  // "S-1" into no StudyID at all.
  for (const auto& [keyword, value] : changes) {
    bool replaced = false;
    for (auto& [present, old] : base)
      if (present == keyword) old = value, replaced = true;
    if (!replaced) base.emplace_back(keyword, value);
  }
  return base;
}

// The top-level elements of an explicit VR little endian DICOM file with defined lengths, each
// as its bytes after the tag (VR, length and value): what an archive compares.
std::map<DcmTagKey, std::string> encoded_elements(const std::string& path) {
  // Walks the raw bytes instead of using DCMTK, since a library that decodes values could hide a
  // difference in bytes. Each step reads one header, stores the element and moves on by header and
  // length; a sequence is taken whole, as one value.
  const std::string bytes = read_file(path);
  std::map<DcmTagKey, std::string> elements;
  // 128 bytes of preamble and the four letters DICM come before the first element. The file meta
  // elements after them are in explicit little endian too, so they go through the same loop.
  std::size_t at = 132;
  // Little endian: the bytes 10 00 give 0x0010. The casts to unsigned keep a byte of 0x80 or more
  // from being sign-extended, and the 32-bit result leaves room for the shift by 16 below.
  const auto u16 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i]) |
                                      static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  };
  while (at + 8 <= bytes.size()) {
    const DcmTagKey tag(static_cast<Uint16>(u16(at)), static_cast<Uint16>(u16(at + 2)));
    const std::string vr = bytes.substr(at + 4, 2);
    // These value representations have two reserved bytes and then a 32-bit length, so their
    // header takes 12 bytes; the others have a 16-bit length right after the two letters.
    const bool long_form = std::set<std::string>{"OB", "OW", "OF", "OD", "OL", "OV", "SQ",
                                                 "UT", "UN", "UC", "UR", "SV", "UV"}
                               .count(vr) > 0;
    const std::size_t header = long_form ? 12 : 8;
    const std::uint32_t length = long_form ? u16(at + 8) | u16(at + 10) << 16 : u16(at + 6);
    // A length of 0xFFFFFFFF means undefined, and such an element cannot be stepped over by its
    // length. ADD_FAILURE and break are used because the ASSERT macros need a function that
    // returns nothing.
    if (length == 0xFFFFFFFFu || at + header + length > bytes.size()) {
      ADD_FAILURE() << path << ": an element at " << at << " that is not whole";
      break;
    }
    // Skips the 4-byte tag and keeps the rest. For PatientID "P-4711" that is 2 letters, 2 length
    // bytes and 6 value bytes: 8 - 4 + 6 = 10.
    elements[tag] = bytes.substr(at + 4, header - 4 + length);
    at += header + length;
  }
  // One to seven bytes left over would end the loop quietly; this catches them, as well as a walk
  // broken off above.
  EXPECT_EQ(at, bytes.size()) << path;
  return elements;
}

// A DICOM file read back with DCMTK.
struct read_back {
  // ERM_fileOnly accepts only a file with its meta header, not a bare data set. A constructor
  // cannot return the outcome, so it is kept in `status` for the test to check. Long values may
  // stay in the file until they are asked for, so the file must still be there then.
  explicit read_back(const std::string& path) {
    status = format.loadFile(OFFilename(to_fs_path(path).c_str()), EXS_Unknown, EGL_noChange,
                             DCM_MaxReadLength, ERM_fileOnly);
  }
  // Gives "(absent)" for a missing element and "" for one that is there without a value; the test
  // of required attributes relies on the difference. Several values come back joined by
  // backslashes.
  std::string text(const DcmTagKey& tag) {
    OFString value;
    if (format.getDataset()->findAndGetOFStringArray(tag, value).bad()) return "(absent)";
    return value.c_str();
  }
  std::string meta(const DcmTagKey& tag) {
    OFString value;
    if (format.getMetaInfo()->findAndGetOFString(tag, value).bad()) return "(absent)";
    return value.c_str();
  }
  // Null when the sequence is missing or has no item at `index`, which counts from 0; the tests
  // use this to check that a sequence ends where it should. The item belongs to `format`.
  DcmItem* item(const DcmTagKey& sequence, int index) {
    DcmItem* found = nullptr;
    format.getDataset()->findAndGetSequenceItem(sequence, found, index);
    return found;
  }
  DcmDataset& dataset() { return *format.getDataset(); }
  DcmFileFormat format;
  OFCondition status;
};

// Takes the null that read_back::item may return, so a missing item shows up as a mismatch with
// "(absent)" and not as a crash.
std::string text_in(DcmItem* item, const DcmTagKey& tag) {
  OFString value;
  if (item == nullptr || item->findAndGetOFString(tag, value).bad()) return "(absent)";
  return value.c_str();
}

// 1 to 64 characters, digits and dots only, and no empty component: "1.2..3", ".1" and "1." are
// all refused.
bool is_uid(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         text.find_first_not_of("0123456789.") == std::string::npos && text.front() != '.' &&
         text.back() != '.' && text.find("..") == std::string::npos;
}

// The encapsulated document: its bytes as the file holds them and the length it gives.
std::pair<std::string, Uint32> document_in(read_back& dicom) {
  // The result is an empty text and a length of 0 when either element is missing. `bytes` points
  // into memory the element owns, so the text is copied before `dicom` goes away.
  DcmElement* element = nullptr;
  Uint8* bytes = nullptr;
  Uint32 length = 0;
  if (dicom.dataset().findAndGetElement(DCM_EncapsulatedDocument, element).bad() ||
      element->getUint8Array(bytes).bad() ||
      dicom.dataset().findAndGetUint32(DCM_EncapsulatedDocumentLength, length).bad())
    return {};
  // getLength() counts the padding byte while the length attribute does not: a PDF of 1001 bytes
  // gives 1002 bytes here and a length of 1001.
  return {std::string(reinterpret_cast<const char*>(bytes), element->getLength()), length};
}

class report_document : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  // The files of the test's folder, by name.
  std::set<std::string> files_here() const {
    // Only the top level, and folders count as entries too. Comparing the whole set shows files
    // that should not be there as well as missing ones.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(to_fs_path(path(""))))
      names.insert(entry.path().filename().string());
    return names;
  }
  test::temp_folder folder_;
};

// Two recordings with series numbers 4 and 7 go into one report, so the document's number 8 shows
// that the highest of them counts and not the first file's.
TEST_F(report_document, has_every_attribute_of_an_encapsulated_pdf) {
  write_recording(path("first.dcm"), latin1_patient);
  write_recording(path("second.dcm"), with(latin1_patient, {{"SeriesNumber", "7"}}));
  // Read on both sides of the run, as midnight may pass in between.
  const QDate before = QDate::currentDate();
  const auto result = run_cli({"-q", "--report", q(path("report.pdf")), "--report-dicom",
                               q(path("report.dcm")), q(path("first.dcm")), q(path("second.dcm"))});
  const QDate after = QDate::currentDate();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  read_back dicom(path("report.dcm"));
  ASSERT_TRUE(dicom.status.good()) << dicom.status.text();
  EXPECT_EQ(dicom.meta(DCM_TransferSyntaxUID), UID_LittleEndianExplicitTransferSyntax);
  EXPECT_EQ(dicom.meta(DCM_MediaStorageSOPClassUID), "1.2.840.10008.5.1.4.1.1.104.1");
  EXPECT_EQ(dicom.meta(DCM_MediaStorageSOPInstanceUID), dicom.text(DCM_SOPInstanceUID));
  // Written out as text, apart from the version, so a constant changed in the program shows up
  // here. The class UID is that of Encapsulated PDF Storage.
  const std::pair<DcmTagKey, std::string> fixed[] = {
      {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.104.1"},
      {DCM_Modality, "DOC"},
      {DCM_SeriesNumber, "8"},  // after the recordings' highest, 7
      {DCM_SeriesDescription, "Motion review"},
      {DCM_InstanceNumber, "1"},
      {DCM_DocumentTitle, "Motion report"},
      {DCM_BurnedInAnnotation, "YES"},
      {DCM_MIMETypeOfEncapsulatedDocument, "application/pdf"},
      {DCM_ConversionType, "WSD"},
      {DCM_Manufacturer, "motion-export"},
      {DCM_SoftwareVersions, MOTION_EXPORT_VERSION},
  };
  for (const auto& [tag, value] : fixed)
    EXPECT_EQ(dicom.text(tag), value) << DcmTag(tag).getTagName();
  // The document's title as a code: LN stands for LOINC, where 18748-4 is the code of a diagnostic
  // imaging report. Exactly one item is expected, so asking for a second gives null.
  DcmItem* code = dicom.item(DCM_ConceptNameCodeSequence, 0);
  EXPECT_EQ(text_in(code, DCM_CodeValue), "18748-4");
  EXPECT_EQ(text_in(code, DCM_CodingSchemeDesignator), "LN");
  EXPECT_EQ(text_in(code, DCM_CodeMeaning), "Diagnostic imaging report");
  EXPECT_EQ(dicom.item(DCM_ConceptNameCodeSequence, 1), nullptr);

  // New UIDs of its own, and when it was made: today (the day the run began or ended).
  read_back first(path("first.dcm"));
  for (const DcmTagKey& tag : {DCM_SOPInstanceUID, DCM_SeriesInstanceUID}) {
    EXPECT_TRUE(is_uid(dicom.text(tag))) << dicom.text(tag);
    // The recording's own UIDs must not be used again: an archive would take the report for the
    // recording itself, or for part of its series.
    EXPECT_NE(dicom.text(tag), first.text(tag));
  }
  EXPECT_NE(dicom.text(DCM_SOPInstanceUID), dicom.text(DCM_SeriesInstanceUID));
  const std::set<std::string> days = {before.toString("yyyyMMdd").toStdString(),
                                      after.toString("yyyyMMdd").toStdString()};
  for (const DcmTagKey& tag : {DCM_ContentDate, DCM_InstanceCreationDate})
    EXPECT_TRUE(days.count(dicom.text(tag))) << dicom.text(tag);
  // Six digits are hours, minutes and seconds without a fraction, so date and time can be put
  // together: 20261201 and 093015 give 20261201093015.
  const std::string time = dicom.text(DCM_ContentTime);
  EXPECT_EQ(time.size(), 6u) << time;
  EXPECT_EQ(dicom.text(DCM_InstanceCreationTime), time);
  EXPECT_EQ(dicom.text(DCM_AcquisitionDateTime), dicom.text(DCM_ContentDate) + time);

  // Each recording referred to by its class and instance.
  for (int k = 0; k < 2; ++k) {
    read_back recording(path(k == 0 ? "first.dcm" : "second.dcm"));
    DcmItem* source = dicom.item(DCM_SourceInstanceSequence, k);
    EXPECT_EQ(text_in(source, DCM_ReferencedSOPClassUID), UID_RespiratoryWaveformStorage);
    EXPECT_EQ(text_in(source, DCM_ReferencedSOPInstanceUID), recording.text(DCM_SOPInstanceUID));
  }
  EXPECT_EQ(dicom.item(DCM_SourceInstanceSequence, 2), nullptr);
}

// The type 1 attributes have a value and the type 2 ones are there, also where the recording
// lacks them (a recording without ReferringPhysicianName, StudyID or PatientSex).
TEST_F(report_document, has_its_required_attributes_where_the_recording_lacks_some) {
  write_recording(path("sparse.dcm"), with(latin1_patient, {{"ReferringPhysicianName", {}},
                                                            {"StudyID", {}},
                                                            {"PatientSex", {}},
                                                            {"StudyTime", {}}}));
  const auto result =
      run_cli({"-q", "--report-dicom", q(path("report.dcm")), q(path("sparse.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  read_back dicom(path("report.dcm"));
  ASSERT_TRUE(dicom.status.good()) << dicom.status.text();
  for (const DcmTagKey& tag :
       {DCM_SOPClassUID, DCM_SOPInstanceUID, DCM_StudyInstanceUID, DCM_Modality,
        DCM_SeriesInstanceUID, DCM_SeriesNumber, DCM_InstanceNumber, DCM_BurnedInAnnotation,
        DCM_MIMETypeOfEncapsulatedDocument, DCM_EncapsulatedDocument, DCM_ConversionType}) {
    DcmElement* element = nullptr;
    // A type 1 attribute must not be empty, so being there is not enough.
    EXPECT_TRUE(dicom.dataset().findAndGetElement(tag, element).good() && element->getLength() > 0)
        << DcmTag(tag).getTagName();
  }
  // Type 2 attributes may be empty but must not be missing, hence tagExists alone.
  for (const DcmTagKey& tag :
       {DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex, DCM_StudyDate,
        DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID, DCM_AccessionNumber,
        DCM_ContentDate, DCM_ContentTime, DCM_AcquisitionDateTime, DCM_DocumentTitle,
        DCM_ConceptNameCodeSequence, DCM_SourceInstanceSequence})
    EXPECT_TRUE(dicom.dataset().tagExists(tag)) << DcmTag(tag).getTagName();
  EXPECT_EQ(dicom.text(DCM_ReferringPhysicianName), "");
  EXPECT_EQ(dicom.text(DCM_SeriesNumber), "5");
}

// An archive files the document with the patient and study it has when these attributes are the
// recording's bytes: names in Latin-1, UTF-8 and ISO 2022 (JIS) with their character sets.
TEST_F(report_document, copies_the_patient_and_study_byte_for_byte) {
  // A letter such as ü is the byte FC in Latin-1 and C3 BC in UTF-8. A program that decoded a
  // value and encoded it again could show the right text and still store other bytes, so whole
  // encoded elements are compared, under three character sets.
  const struct {
    const char* name;
    attributes identity;
  } cases[] = {
      {"latin1", latin1_patient},
      {"utf8", with(latin1_patient, {{"SpecificCharacterSet", "ISO_IR 192"},
                                     {"PatientName", "M\xC3\xBCller^J\xC3\xBCrgen"},
                                     {"ReferringPhysicianName", "\xE5\xB1\xB1\xE7\x94\xB0^Eva"}})},
      {"jis",
       with(latin1_patient, {{"SpecificCharacterSet", "\\ISO 2022 IR 87"},
                             {"PatientName", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B"},
                             {"IssuerOfPatientID", {}},
                             {"PatientComments", {}},
                             {"ReferringPhysicianName", {}}})},
  };
  const DcmTagKey copied[] = {DCM_SpecificCharacterSet,
                              DCM_PatientName,
                              DCM_PatientID,
                              DCM_IssuerOfPatientID,
                              DCM_PatientBirthDate,
                              DCM_PatientSex,
                              DCM_PatientComments,
                              DCM_StudyInstanceUID,
                              DCM_StudyDate,
                              DCM_StudyTime,
                              DCM_StudyID,
                              DCM_StudyDescription,
                              DCM_AccessionNumber,
                              DCM_ReferringPhysicianName};
  for (const auto& c : cases) {
    const std::string recording = path(std::string(c.name) + ".dcm");
    const std::string document = path(std::string(c.name) + "-report.dcm");
    write_recording(recording, c.identity);
    const auto result = run_cli({"-q", "--report-dicom", q(document), q(recording)});
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
    // Both files have to be in explicit little endian with defined lengths for this walk; value
    // representation and length are compared along with the value.
    const auto from = encoded_elements(recording);
    const auto made = encoded_elements(document);
    for (const DcmTagKey& tag : copied) {
      if (!from.count(tag)) continue;  // left out of this recording
      ASSERT_TRUE(made.count(tag)) << c.name << ": " << DcmTag(tag).getTagName();
      EXPECT_EQ(made.at(tag), from.at(tag)) << c.name << ": " << DcmTag(tag).getTagName();
    }
    EXPECT_TRUE(made.count(DCM_PatientName)) << c.name;
  }
}

// The PDF inside is the report's file byte for byte, however long; an odd length is padded with
// one zero byte and the length attribute gives the PDF's own. The PDF's length changes with what
// it shows (its streams are compressed), so runs go on until both an odd and an even one came.
TEST_F(report_document, holds_the_report_pdf_byte_for_byte_padded_to_even_length) {
  bool seen_odd = false, seen_even = false;
  // Stops as soon as both parities have come, and after 24 runs at the latest.
  for (int run = 0; run < 24 && !(seen_odd && seen_even); ++run) {
    const std::string recording = path("r" + std::to_string(run) + ".dcm");
    // The description grows by one letter a run, from 1 up to 24, which changes the PDF's content
    // and with it possibly the parity of its length.
    write_recording(recording,
                    with(latin1_patient, {{"StudyDescription", std::string(1 + run, 'x')}}));
    const std::string pdf = path("r" + std::to_string(run) + ".pdf");
    const std::string document = path("r" + std::to_string(run) + "-report.dcm");
    const auto result =
        run_cli({"-q", "--report", q(pdf), "--report-dicom", q(document), q(recording)});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string expected = read_file(pdf);
    read_back dicom(document);
    ASSERT_TRUE(dicom.status.good()) << dicom.status.text();
    const auto [bytes, length] = document_in(dicom);
    EXPECT_EQ(length, expected.size());
    const bool odd = expected.size() % 2 != 0;
    EXPECT_EQ(bytes, odd ? expected + '\0' : expected);
    (odd ? seen_odd : seen_even) = true;
  }
  // If one parity never came, half of the padding rule was not tested, and the test fails instead
  // of passing quietly.
  EXPECT_TRUE(seen_odd && seen_even) << "odd " << seen_odd << ", even " << seen_even;
}

// Without --report the PDF is made for the DICOM document alone: nothing of it stays, neither
// beside the document nor in the temporary folder.
TEST_F(report_document, without_report_leaves_no_pdf_behind) {
  // Qt's runtime folder, which it would otherwise make in the temporary folder, goes elsewhere.
  for (const char* folder : {"tmp", "runtime"})
    std::filesystem::create_directory(to_fs_path(path(folder)));
  // Qt expects its runtime folder to be open to the owner alone and warns otherwise.
  std::filesystem::permissions(to_fs_path(path("runtime")), std::filesystem::perms::owner_all);
  write_recording(path("a.dcm"), latin1_patient);
  auto environment = QProcessEnvironment::systemEnvironment();
  for (const char* variable : {"TMPDIR", "TMP", "TEMP"})
    environment.insert(variable, q(path("tmp")));
  environment.insert("XDG_RUNTIME_DIR", q(path("runtime")));
  const auto result =
      run_cli({"-q", "--report-dicom", q(path("a-report.dcm")), q(path("a.dcm"))}, environment);
  ASSERT_EQ(result.status, 0) << result.err;
  read_back dicom(path("a-report.dcm"));
  ASSERT_TRUE(dicom.status.good()) << dicom.status.text();
  const auto [bytes, length] = document_in(dicom);
  // Stops the test if the document is shorter than the length it gives, so the substr calls below
  // cover the whole PDF.
  ASSERT_GE(bytes.size(), length);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.substr(0, length).rfind("%%EOF"), std::string::npos);
  // a.txt is the text export, which the run writes beside the recording though no option here
  // names it.
  EXPECT_EQ(files_here(),
            (std::set<std::string>{"a.dcm", "a.txt", "a-report.dcm", "tmp", "runtime"}));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to_fs_path(path("tmp"))))
    ADD_FAILURE() << "left in the temporary folder: " << entry.path().string();
}

// Recordings of two studies of the patient: the document joins the latest one, whichever order
// the recordings come in, however their times are written.
TEST_F(report_document, joins_the_latest_study_of_the_recordings) {
  // The accession number is made from the UID, so a document that mixes attributes of the two
  // studies is noticed.
  const auto study = [](const char* uid, const char* date, const char* time) {
    return with(latin1_patient, {{"StudyInstanceUID", uid},
                                 {"StudyDate", date},
                                 {"StudyTime", time},
                                 {"AccessionNumber", std::string("ACC-") + uid}});
  };
  // Times may be written to different precision and still have to be compared as times: "0900" is
  // 09:00 and comes before "100000". In the last case .5 is later than .25, though 5 is less than
  // 25 when the digits are read as whole numbers.
  const struct {
    const char* name;
    attributes earlier, later;
  } cases[] = {
      {"days apart", study("1.2.3.1", "20261201", "170000"),
       study("1.2.3.2", "20261203", "080000")},
      {"hours apart", study("1.2.3.1", "20261201", "0900"), study("1.2.3.2", "20261201", "100000")},
      {"seconds' fractions", study("1.2.3.1", "20261201", "100000.25"),
       study("1.2.3.2", "20261201", "100000.5")},
  };
  for (const auto& c : cases)
    for (const bool later_first : {false, true}) {
      const std::string what = std::string(c.name) + (later_first ? ", later first" : "");
      write_recording(path("earlier.dcm"), c.earlier);
      write_recording(path("later.dcm"), c.later);
      QStringList files = {q(path("earlier.dcm")), q(path("later.dcm"))};
      if (later_first) files = {files[1], files[0]};
      const auto result = run_cli(QStringList{"-q", "--report-dicom", q(path("r.dcm"))} + files);
      ASSERT_EQ(result.status, 0) << what << ": " << result.err;
      read_back dicom(path("r.dcm"));
      read_back later(path("later.dcm"));
      for (const DcmTagKey& tag :
           {DCM_StudyInstanceUID, DCM_StudyDate, DCM_StudyTime, DCM_AccessionNumber})
        EXPECT_EQ(dicom.text(tag), later.text(tag)) << what << ": " << DcmTag(tag).getTagName();
      // Both recordings are its sources still.
      EXPECT_NE(dicom.item(DCM_SourceInstanceSequence, 1), nullptr) << what;
    }
}

// What keeps the document from being filed: the run writes everything else (the PDF where the
// recordings are of one patient), says why and which file, exits with a failure, and leaves the
// DICOM file of an earlier run as it was, with no part of a new one beside it. Recordings of
// several patients, told apart by ID, issuer and name, get no report in either form.
TEST_F(report_document, refuses_recordings_it_cannot_file) {
  // An ID that is missing and one that is only a space must be refused alike. Both recordings of
  // these cases lack the ID, as one with and one without would count as two patients and end in
  // another message.
  const attributes without_id = with(latin1_patient, {{"PatientID", {}}});
  const attributes empty_id = with(latin1_patient, {{"PatientID", " "}});
  // The first half of the message for both cases of two patients; each adds its second patient.
  // The family name is in capitals, ü as Ü, and the files are given without their folder.
  const std::string several_patients =
      "no report is written: the recordings are of 2 different patients (M\u00DCLLER, "
      "J\u00FCrgen, ID \"P-4711\" (issuer \"St. J\u00F6rgen\"): a.dcm; ";
  // `message` is the whole text after the program's name, and `pdf_written` is false only where
  // the recordings are of two patients. In the case of the long attribute b.dcm has the later
  // StudyDate, so it is the recording whose study the document would join.
  const struct {
    const char* name;
    attributes first, second;
    std::string message;
    bool pdf_written;
  } cases[] = {
      {"two patients", latin1_patient,
       with(latin1_patient, {{"PatientID", "P-9"}, {"PatientName", "Roe^Jane"}}),
       several_patients +
           "ROE, Jane, ID \"P-9\" (issuer \"St. J\u00F6rgen\"): b.dcm); make one report per "
           "patient",
       false},
      {"the same ID of another issuer", latin1_patient,
       with(latin1_patient, {{"IssuerOfPatientID", "HOSP-B"}}),
       several_patients +
           "M\u00DCLLER, J\u00FCrgen, ID \"P-4711\" (issuer \"HOSP-B\"): b.dcm); make one "
           "report per patient",
       false},
      {"no study UID", latin1_patient, with(latin1_patient, {{"StudyInstanceUID", {}}}),
       path("b.dcm") + ": has no StudyInstanceUID (0020,000d), which the DICOM report needs to be "
                       "filed in the study",
       true},
      {"no patient ID", without_id, without_id,
       path("a.dcm") + ": has no PatientID (0010,0020), which the DICOM report needs to be filed "
                       "under the patient",
       true},
      {"an empty patient ID", empty_id, empty_id,
       path("a.dcm") + ": has no PatientID (0010,0020), which the DICOM report needs to be filed "
                       "under the patient",
       true},
      {"a study UID that is none", latin1_patient,
       with(latin1_patient, {{"StudyInstanceUID", "1.2.abc"}}),
       path("b.dcm") + ": StudyInstanceUID (0020,000d) \"1.2.abc\" is not a UID", true},
      {"a patient attribute longer than any", latin1_patient,
       with(latin1_patient,
            {{"StudyDate", "20261202"}, {"PatientComments", std::string(70000, 'x')}}),
       path("b.dcm") + ": PatientComments (0010,4000) is 70000 bytes long, longer than any such "
                       "value",
       true},
      {"no SOP instance UID", latin1_patient, with(latin1_patient, {{"SOPInstanceUID", {}}}),
       path("b.dcm") + ": has no SOPInstanceUID (0008,0018), which the DICOM report needs to "
                       "refer to it",
       true},
  };
  for (const auto& c : cases) {
    write_recording(path("a.dcm"), c.first);
    write_recording(path("b.dcm"), c.second);
    // Something to lose: this text must still be there after the refused run.
    test::write_file(path("r.dcm"), "an earlier run's");
    const auto result = run_cli({"-q", "--report", q(path("r.pdf")), "--report-dicom",
                                 q(path("r.dcm")), q(path("a.dcm")), q(path("b.dcm"))});
    EXPECT_EQ(result.status, 1) << c.name;
    // An exact match: -q does not silence the reason, and nothing else may be printed.
    EXPECT_EQ(result.err, "motion-export-cli: " + c.message + "\n") << c.name;
    std::set<std::string> written = {"a.dcm", "b.dcm", "a.txt", "r.dcm"};
    if (c.pdf_written) written.insert("r.pdf");
    EXPECT_EQ(files_here(), written) << c.name;
    EXPECT_EQ(read_file(path("r.dcm")), "an earlier run's") << c.name;
    if (c.pdf_written) {
      EXPECT_EQ(read_file(path("r.pdf")).substr(0, 5), "%PDF-") << c.name;
    }
    // The run itself made these two, so they go before the next case; otherwise a file of this
    // case could pass for one of the next. Removing a PDF that was not written is no error.
    std::filesystem::remove(to_fs_path(path("r.pdf")));
    std::filesystem::remove(to_fs_path(path("a.txt")));
  }
}

// The document itself is never made of several patients' recordings, the same ID of two issuers
// among them, whoever asks for it (the programs refuse such a set before its report is made).
TEST_F(report_document, is_never_made_of_recordings_of_two_issuers) {
  write_recording(path("a.dcm"), latin1_patient);
  write_recording(path("b.dcm"), with(latin1_patient, {{"IssuerOfPatientID", "HOSP-B"}}));
  test::write_file(path("r.pdf"), "%PDF-1.4 a page");
  try {
    write_report_document({{path("a.dcm"), path("b.dcm")}, path("r.pdf"), path("r.dcm"), "1", ""});
    ADD_FAILURE() << "a document was made";
  } catch (const export_error& failure) {
    // The message starts with the path of the DICOM file that was to be written, not that of a
    // recording, as the refusal concerns the set and no single file in it.
    EXPECT_EQ(std::string(failure.what()),
              path("r.dcm") +
                  ": no DICOM report is written: the recordings are of 2 different patients "
                  "(M\u00DCLLER, J\u00FCrgen, ID \"P-4711\" (issuer \"St. J\u00F6rgen\"): "
                  "a.dcm; M\u00DCLLER, J\u00FCrgen, ID \"P-4711\" (issuer \"HOSP-B\"): "
                  "b.dcm), and a DICOM document is filed under one patient only");
  }
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("r.dcm"))));
}

}  // namespace
}  // namespace motion
