#include "archive/report_document.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/ofstd/ofdatime.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "files/c_file.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "waveform/dcmtk_setup.h"
#include "waveform/dicom_file.h"
#include "waveform/filing_study.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

// The Patient module, copied from the recording as it stands so that an archive finds the
// patient it already has (it compares these values byte for byte).
const DcmTagKey patient_module[] = {DCM_PatientName,
                                    DCM_PatientID,
                                    DCM_IssuerOfPatientID,
                                    DCM_IssuerOfPatientIDQualifiersSequence,
                                    DCM_TypeOfPatientID,
                                    DCM_PatientBirthDate,
                                    DCM_PatientBirthTime,
                                    DCM_PatientBirthDateInAlternativeCalendar,
                                    DCM_PatientDeathDateInAlternativeCalendar,
                                    DCM_PatientAlternativeCalendar,
                                    DCM_PatientSex,
                                    DCM_ReferencedPatientPhotoSequence,
                                    DCM_QualityControlSubject,
                                    DCM_ReferencedPatientSequence,
                                    DCM_OtherPatientIDsSequence,
                                    DCM_OtherPatientNames,
                                    DCM_EthnicGroup,
                                    DCM_PatientComments,
                                    DCM_PatientSpeciesDescription,
                                    DCM_PatientSpeciesCodeSequence,
                                    DCM_PatientBreedDescription,
                                    DCM_PatientBreedCodeSequence,
                                    DCM_BreedRegistrationSequence,
                                    DCM_StrainDescription,
                                    DCM_StrainNomenclature,
                                    DCM_StrainCodeSequence,
                                    DCM_StrainAdditionalInformation,
                                    DCM_StrainStockSequence,
                                    DCM_GeneticModificationsSequence,
                                    DCM_ResponsiblePerson,
                                    DCM_ResponsiblePersonRole,
                                    DCM_ResponsibleOrganization,
                                    DCM_PatientIdentityRemoved,
                                    DCM_DeidentificationMethod,
                                    DCM_DeidentificationMethodCodeSequence,
                                    DCM_SourcePatientGroupIdentificationSequence,
                                    DCM_GroupOfPatientsIdentificationSequence};

// The General Study module, copied the same way: the document joins the study, not a new one.
const DcmTagKey general_study_module[] = {DCM_StudyInstanceUID,
                                          DCM_StudyDate,
                                          DCM_StudyTime,
                                          DCM_ReferringPhysicianName,
                                          DCM_ReferringPhysicianIdentificationSequence,
                                          DCM_ConsultingPhysicianName,
                                          DCM_ConsultingPhysicianIdentificationSequence,
                                          DCM_StudyID,
                                          DCM_AccessionNumber,
                                          DCM_IssuerOfAccessionNumberSequence,
                                          DCM_StudyDescription,
                                          DCM_PhysiciansOfRecord,
                                          DCM_PhysiciansOfRecordIdentificationSequence,
                                          DCM_NameOfPhysiciansReadingStudy,
                                          DCM_PhysiciansReadingStudyIdentificationSequence,
                                          DCM_RequestingServiceCodeSequence,
                                          DCM_ReferencedStudySequence,
                                          DCM_ProcedureCodeSequence,
                                          DCM_ReasonForPerformedProcedureCodeSequence};

// The attributes of the two modules that an instance has even where they are empty (type 2): a
// recording without one of them gives the document an empty one.
const DcmTagKey always_there[] = {
    DCM_PatientName,    DCM_PatientID, DCM_PatientBirthDate,       DCM_PatientSex,
    DCM_StudyDate,      DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID,
    DCM_AccessionNumber};

// No patient or study attribute comes near this many bytes (the longest text, PatientComments,
// holds 10240 characters); a longer one is damage, not a value to file.
constexpr Uint32 longest_copied = 64 * 1024;

// The longest document an Encapsulated Document value holds: its even length must fit the
// 32-bit length field, whose all-ones value means "undefined".
constexpr std::uintmax_t longest_document = 0xFFFFFFFDu;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

// An attribute as messages name it: "StudyInstanceUID (0020,000d)".
std::string name_of(const DcmTagKey& tag) {
  return DcmTag(tag).getTagName() + std::string(" ") + tag.toString().c_str();
}

// One recording as the document is filed from it: its data set up to its waveforms, and what
// refers to it and dates its study.
struct filed_recording {
  std::string path;
  std::unique_ptr<dicom_file> file;
  std::string sop_class_uid, sop_instance_uid, study_instance_uid;
  std::string study_moment;        // StudyDate and StudyTime, padded to compare as text
  std::int64_t series_number = 0;  // 0 where there is none that can be read
};

// The value's text without its padding (spaces, or a NUL where a writer got it wrong); empty
// where the attribute is absent or empty.
std::string text_of(DcmDataset& dataset, const DcmTagKey& tag, const std::string& path) {
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(tag, element).bad() || element == nullptr) return {};
  if (element->getLength() > longest_copied)
    fail(path, name_of(tag) + " is " + std::to_string(element->getLength()) +
                   " bytes long, longer than any such value");
  OFString value;
  if (element->getOFStringArray(value, OFFalse).bad()) fail(path, name_of(tag) + " is not text");
  std::string text(value.c_str(), value.length());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The file's name without its folder, to name a recording in a line that names several.
std::string file_name_in(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// Whether `text` can stand as a UID: digits and dots, 64 characters at most.
bool is_uid(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         text.find_first_not_of("0123456789.") == std::string::npos;
}

// A UID the document cannot be filed without; `needed_for` says what for, in the message.
std::string required_uid(DcmDataset& dataset, const DcmTagKey& tag, const std::string& path,
                         const std::string& needed_for) {
  const std::string uid = text_of(dataset, tag, path);
  if (uid.empty())
    fail(path, "has no " + name_of(tag) + ", which the DICOM report needs " + needed_for);
  if (!is_uid(uid)) fail(path, name_of(tag) + " \"" + uid + "\" is not a UID");
  return uid;
}

// The largest value an IS holds.
constexpr std::int64_t largest_integer_string = 2147483647;

// The recording's SeriesNumber; 0 where it has none an IS can hold.
std::int64_t series_number_of(DcmDataset& dataset, const std::string& path) {
  const std::string text = text_of(dataset, DCM_SeriesNumber, path);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0 ||
      number > largest_integer_string)
    return 0;
  return number;
}

// Reads what the document is filed and referred by from one recording, refusing one without the
// patient's ID or the UIDs the document needs.
filed_recording read_filed_recording(const std::string& path) {
  prepare_dcmtk(path);
  filed_recording recording;
  recording.path = path;
  recording.file = dicom_file::read_header(path);
  DcmDataset& dataset = recording.file->dataset();
  if (text_of(dataset, DCM_PatientID, path).empty())
    fail(path, "has no " + name_of(DCM_PatientID) +
                   ", which the DICOM report needs to be filed under the patient");
  recording.study_instance_uid =
      required_uid(dataset, DCM_StudyInstanceUID, path, "to be filed in the study");
  recording.sop_class_uid = required_uid(dataset, DCM_SOPClassUID, path, "to refer to it");
  recording.sop_instance_uid = required_uid(dataset, DCM_SOPInstanceUID, path, "to refer to it");
  recording.study_moment =
      study_moment(text_of(dataset, DCM_StudyDate, path), text_of(dataset, DCM_StudyTime, path));
  recording.series_number = series_number_of(dataset, path);
  return recording;
}

// The DICOM file as messages name it.
std::string shown(const report_document_job& job) {
  return job.shown_as.empty() ? job.dicom_file : job.shown_as;
}

// One DICOM document belongs to one patient: recordings of several (as the report tells them
// apart) give none.
void refuse_several_patients(const report_document_job& job) {
  std::vector<recording_identity> identities;
  for (const std::string& path : job.recordings)
    identities.push_back(read_recording_identity(path));
  const std::vector<patient_files> patients = patients_of(identities);
  if (patients.size() <= 1) return;
  std::string whom;
  for (const patient_files& patient : patients)
    whom += (whom.empty() ? "" : ", ") + std::string("ID \"") + patient.patient_id + "\" (" +
            file_name_in(patient.files.front()) + ")";
  fail(shown(job), "no DICOM report is written: the recordings are of " +
                       std::to_string(patients.size()) + " different patients (" + whom +
                       "), and a DICOM document is filed under one patient only");
}

// The recording whose study the document is filed in, by the rule the report's page names it by.
const filed_recording& latest_study(const std::vector<filed_recording>& recordings) {
  std::vector<std::string> moments;
  for (const filed_recording& recording : recordings) moments.push_back(recording.study_moment);
  return recordings[filing_study_recording(moments)];
}

// A DCMTK failure while the document is put together, as a message naming the file and attribute.
void check(const OFCondition& status, const std::string& path, const DcmTagKey& tag) {
  if (status.bad()) fail(path, "cannot be made: " + name_of(tag) + ": " + status.text());
}

// One value of the tool's own, as given.
void put(DcmItem& item, const DcmTagKey& tag, const std::string& value, const std::string& path) {
  check(item.putAndInsertOFStringArray(tag, OFString(value.data(), value.size())), path, tag);
}

// The attributes of `tags` that `from` has, as they stand there, into `to`.
void copy_attributes(DcmDataset& from, DcmDataset& to, const auto& tags, const std::string& source,
                     const std::string& path) {
  for (const DcmTagKey& tag : tags) {
    DcmElement* element = nullptr;
    if (from.findAndGetElement(tag, element).bad() || element == nullptr) continue;
    if (element->getLength() > longest_copied)
      fail(source, name_of(tag) + " is " + std::to_string(element->getLength()) +
                       " bytes long, longer than any such value");
    auto* copy = static_cast<DcmElement*>(element->clone());
    // Loaded now, while its file is open.
    check(copy->loadAllDataIntoMemory(), source, tag);
    check(to.insert(copy, true), path, tag);
  }
}

// The patient and the study, with the character set their text is in, from the recording of the
// latest study.
void put_patient_and_study(DcmDataset& dataset, const filed_recording& latest,
                           const std::string& path) {
  const DcmTagKey character_set[] = {DCM_SpecificCharacterSet};
  DcmDataset& from = latest.file->dataset();
  copy_attributes(from, dataset, character_set, latest.path, path);
  copy_attributes(from, dataset, patient_module, latest.path, path);
  copy_attributes(from, dataset, general_study_module, latest.path, path);
  for (const DcmTagKey& tag : always_there)
    if (!dataset.tagExists(tag)) check(dataset.insertEmptyElement(tag), path, tag);
}

// A UID no other instance or series has, under DCMTK's root for the kind.
std::string new_uid(const char* root) {
  char uid[100];
  return dcmGenerateUniqueIdentifier(uid, root);
}

// A series of its own, numbered after the recordings' series of the same study.
void put_series(DcmDataset& dataset, const std::vector<filed_recording>& recordings,
                const filed_recording& latest, const std::string& path) {
  std::int64_t highest = 0;
  for (const filed_recording& recording : recordings)
    if (recording.study_instance_uid == latest.study_instance_uid)
      highest = std::max(highest, recording.series_number);
  const std::int64_t number = std::min(highest + 1, largest_integer_string);
  put(dataset, DCM_Modality, "DOC", path);
  put(dataset, DCM_SeriesInstanceUID, new_uid(SITE_SERIES_UID_ROOT), path);
  put(dataset, DCM_SeriesNumber, std::to_string(number), path);
  put(dataset, DCM_SeriesDescription, "Motion review", path);
}

// The tool as the equipment that made the document: a workstation's rendering (WSD) of what it
// read.
void put_equipment(DcmDataset& dataset, const report_document_job& job) {
  put(dataset, DCM_Manufacturer, "motion-export", shown(job));
  put(dataset, DCM_SoftwareVersions, job.version, shown(job));
  put(dataset, DCM_ConversionType, "WSD", shown(job));
}

// When the report was made: one moment for every date and time the document has.
void put_times(DcmDataset& dataset, const std::string& path) {
  OFString now;  // YYYYMMDDHHMMSS&ZZXX
  OFDateTime::getCurrentDateTime().getISOFormattedDateTime(now, OFTrue, OFFalse, OFTrue, OFFalse);
  const std::string moment(now.c_str());
  const std::string date = moment.substr(0, 8), time = moment.substr(8, 6);
  put(dataset, DCM_ContentDate, date, path);
  put(dataset, DCM_ContentTime, time, path);
  put(dataset, DCM_AcquisitionDateTime, moment.substr(0, 14), path);
  put(dataset, DCM_InstanceCreationDate, date, path);
  put(dataset, DCM_InstanceCreationTime, time, path);
  if (moment.size() == 19) put(dataset, DCM_TimezoneOffsetFromUTC, moment.substr(14), path);
}

// What kind of document it is. LOINC 18748-4 "Diagnostic imaging report" is the general title
// that the DICOM standard's list of imaging report titles (CID 7000) begins with: the report
// reviews the patient's motion during an imaging or treatment session and is filed in that
// session's study. No code there names a motion review, and any more specific title (one of a
// modality or a body region) would claim more than the report holds.
void put_concept_name(DcmDataset& dataset, const std::string& path) {
  auto* code = new DcmItem();
  check(dataset.insertSequenceItem(DCM_ConceptNameCodeSequence, code), path,
        DCM_ConceptNameCodeSequence);
  put(*code, DCM_CodeValue, "18748-4", path);
  put(*code, DCM_CodingSchemeDesignator, "LN", path);
  put(*code, DCM_CodeMeaning, "Diagnostic imaging report", path);
}

// Each recording the report was made from, once.
void put_sources(DcmDataset& dataset, const std::vector<filed_recording>& recordings,
                 const std::string& path) {
  auto* sources = new DcmSequenceOfItems(DCM_SourceInstanceSequence);
  check(dataset.insert(sources, true), path, DCM_SourceInstanceSequence);
  std::vector<std::string> referred;
  for (const filed_recording& recording : recordings) {
    if (std::find(referred.begin(), referred.end(), recording.sop_instance_uid) != referred.end())
      continue;
    referred.push_back(recording.sop_instance_uid);
    auto* item = new DcmItem();
    check(sources->append(item), path, DCM_SourceInstanceSequence);
    put(*item, DCM_ReferencedSOPClassUID, recording.sop_class_uid, path);
    put(*item, DCM_ReferencedSOPInstanceUID, recording.sop_instance_uid, path);
  }
}

// The session report's bytes: as the job holds them, else as the file holds them.
std::vector<Uint8> read_pdf(const std::string& pdf_file, const std::string& held) {
  if (!held.empty()) {
    if (held.size() > longest_document)
      fail(pdf_file,
           "is " + std::to_string(held.size()) + " bytes long, which no DICOM document holds");
    return std::vector<Uint8>(held.begin(), held.end());
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(to_fs_path(pdf_file), error);
  if (error) fail(pdf_file, "cannot be read: " + error.message());
  if (size == 0 || size > longest_document)
    fail(pdf_file, "is " + std::to_string(size) + " bytes long, which no DICOM document holds");
  std::vector<Uint8> bytes(static_cast<std::size_t>(size));
  c_file file;
  if (const auto failure = file.open(pdf_file, c_file::mode::read))
    fail(pdf_file, "cannot be read: " + failure.message());
  if (const auto failure = file.read_at(0, reinterpret_cast<char*>(bytes.data()), bytes.size()))
    fail(pdf_file, "cannot be read: " + failure.message());
  return bytes;
}

// The Encapsulated Document module: the PDF, padded with a zero byte to even length, and its
// true length.
void put_document(DcmDataset& dataset, const report_document_job& job,
                  const std::vector<filed_recording>& recordings) {
  const std::string path = shown(job);
  put(dataset, DCM_InstanceNumber, "1", path);
  put_times(dataset, path);
  put(dataset, DCM_BurnedInAnnotation, "YES", path);
  put(dataset, DCM_DocumentTitle, "Motion report", path);
  put_concept_name(dataset, path);
  put_sources(dataset, recordings, path);
  put(dataset, DCM_MIMETypeOfEncapsulatedDocument, "application/pdf", path);
  std::vector<Uint8> pdf = read_pdf(job.pdf_file, job.pdf_bytes);
  const auto length = static_cast<Uint32>(pdf.size());
  if (pdf.size() % 2 != 0) pdf.push_back(0);
  check(dataset.putAndInsertUint8Array(DCM_EncapsulatedDocument, pdf.data(),
                                       static_cast<unsigned long>(pdf.size())),
        path, DCM_EncapsulatedDocument);
  check(dataset.putAndInsertUint32(DCM_EncapsulatedDocumentLength, length), path,
        DCM_EncapsulatedDocumentLength);
}

// A name beside `path` that no other run picks: the file is written under it and renamed.
std::string temporary_beside(const std::string& path) {
  std::random_device random;
  return path + ".writing-" + std::to_string(random()) + std::to_string(random());
}

// Writes the file under a temporary name and renames it over `path` once it is whole; nothing of
// a failed write stays. Messages name it as `shown_as`.
void save_by_rename(DcmFileFormat& format, const std::string& path, const std::string& shown_as) {
  const std::string temporary = temporary_beside(path);
  const auto fs_temporary = to_fs_path(temporary);
  const OFCondition status =
      format.saveFile(OFFilename(fs_temporary.c_str()), EXS_LittleEndianExplicit,
                      EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_fileformat);
  std::error_code error;
  if (status.good()) std::filesystem::rename(fs_temporary, to_fs_path(path), error);
  if (status.good() && !error) return;
  std::error_code ignored;
  std::filesystem::remove(fs_temporary, ignored);
  fail(shown_as,
       "cannot be written: " + (status.bad() ? std::string(status.text()) : error.message()));
}

}  // namespace

void write_report_document(const report_document_job& job) {
  std::vector<filed_recording> recordings;
  for (const std::string& path : job.recordings) recordings.push_back(read_filed_recording(path));
  if (recordings.empty()) fail(shown(job), "no recording to file the DICOM report with");
  refuse_several_patients(job);
  const filed_recording& latest = latest_study(recordings);

  DcmFileFormat format;
  DcmDataset& dataset = *format.getDataset();
  put(dataset, DCM_SOPClassUID, UID_EncapsulatedPDFStorage, shown(job));
  put(dataset, DCM_SOPInstanceUID, new_uid(SITE_INSTANCE_UID_ROOT), shown(job));
  put_patient_and_study(dataset, latest, shown(job));
  put_series(dataset, recordings, latest, shown(job));
  put_equipment(dataset, job);
  put_document(dataset, job, recordings);
  save_by_rename(format, job.dicom_file, shown(job));
}

}  // namespace motion
