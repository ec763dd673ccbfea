#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "archive/archive_client.h"
#include "archive/archive_scu.h"
#include "archive/cancel_watch.h"
#include "dicom_text/dicom_date_time.h"
#include "dicom_text/dicom_text.h"
#include "dicom_text/person_name.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

// No archive holds this many waveform studies, series or recordings of one patient: more answers
// than this to one question are a fault of the archive, not a list to read on.
constexpr std::size_t most_answers = 10000;

// The text of one attribute of an answer, decoded by the answer's own character set.
std::string text_of(DcmDataset& answer, const DcmTagKey& tag, bool person_name = false) {
  OFString raw, character_set;
  if (answer.findAndGetOFStringArray(tag, raw).bad()) return {};
  answer.findAndGetOFStringArray(DCM_SpecificCharacterSet, character_set);
  std::string text =
      decode_dicom_text(std::string_view(raw.c_str(), raw.length()),
                        std::string_view(character_set.c_str(), character_set.length()),
                        person_name)
          .utf8;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string readable_start(DcmDataset& answer) {
  const std::string acquired = text_of(answer, DCM_AcquisitionDateTime);
  if (!acquired.empty()) return readable_date_time(acquired);
  const std::string date = text_of(answer, DCM_ContentDate);
  if (date.empty()) return {};
  const std::string time = text_of(answer, DCM_ContentTime);
  return readable_date(date) + (time.empty() ? "" : " " + readable_time(time));
}

std::string name_for_people(const std::string& stored) {
  const person_name name = split_person_name(stored);
  recording_identity identity;
  identity.patient_name = alphabetic_name_for_people(name);
  identity.patient_name_ideographic = ideographic_name_for_people(name);
  return patient_name_for_people(identity);
}

// The keys of one question at `level`, with the patient's ID to match.
DcmDataset question(const char* level, const std::string& patient_id) {
  DcmDataset keys;
  keys.putAndInsertString(DCM_QueryRetrieveLevel, level);
  keys.putAndInsertString(DCM_PatientID, patient_id.c_str());
  return keys;
}

// Asks one Study Root question and returns its answers; a refusal, a timeout, too many answers or
// an answer about another patient is an archive_error.
class finder {
 public:
  finder(archive_scu& scu, const std::string& patient_id) : scu_(scu), patient_id_(patient_id) {
    context_ = scu.context_for(UID_FINDStudyRootQueryRetrieveInformationModel,
                               "Study Root queries (C-FIND)");
  }

  std::vector<std::unique_ptr<DcmDataset>> ask(DcmDataset& keys, const std::string& what) {
    OFList<QRResponse*> responses;
    const OFCondition sent = scu_.sendFINDRequest(context_, &keys, &responses);
    std::vector<std::unique_ptr<DcmDataset>> answers;
    Uint16 final_status = 0xFFFF;
    for (QRResponse* response : responses) {
      std::unique_ptr<QRResponse> owned(response);
      final_status = response->m_status;
      if (response->m_dataset != nullptr && (response->m_status & 0xFF00) == 0xFF00) {
        answers.emplace_back(response->m_dataset);
        response->m_dataset = nullptr;
      }
    }
    if (sent.bad()) scu_.fail("asking for " + what, sent);
    const std::string label = archive_label(scu_.settings());
    if (final_status != 0x0000)
      throw archive_error(label + " refused the question for " + what + ": status " +
                          status_in_words(final_status));
    if (answers.size() > most_answers)
      throw archive_error(label + " gave more than " + std::to_string(most_answers) +
                          " answers for " + what);
    for (const auto& answer : answers) refuse_other_patient(*answer, what);
    return answers;
  }

  // The issuer of the patient's ID as the first answer that names one has it; empty before.
  const std::string& issuer() const { return issuer_; }

 private:
  void refuse_other_patient(DcmDataset& answer, const std::string& what) {
    OFString id, issuer;
    answer.findAndGetOFString(DCM_PatientID, id);
    answer.findAndGetOFString(DCM_IssuerOfPatientID, issuer);
    const bool other_id = !id.empty() && std::string(id.c_str()) != patient_id_;
    // The same ID from another issuer is another patient; an answer that names no issuer says
    // nothing against the one named before.
    const bool other_issuer = !issuer.empty() && !issuer_.empty() && issuer_ != issuer.c_str();
    if (other_id || other_issuer)
      throw archive_error(archive_label(scu_.settings()) + " answered the question for " + what +
                          " with a recording of another patient than " + patient_id_ +
                          (issuer_.empty() ? std::string() : " (issuer " + issuer_ + ")") +
                          ": nothing is listed or fetched");
    if (issuer_.empty()) issuer_ = issuer.c_str();
  }

  archive_scu& scu_;
  const std::string& patient_id_;
  std::string issuer_;
  T_ASC_PresentationContextID context_ = 0;
};

// An IS value as a number; 0 where it is absent or not a number.
long number_of(DcmDataset& answer, const DcmTagKey& tag) {
  Sint32 number = 0;
  return answer.findAndGetSint32(tag, number).good() ? number : 0;
}

std::string uid_of(DcmDataset& answer, const DcmTagKey& tag) {
  OFString uid;
  answer.findAndGetOFString(tag, uid);
  return uid.c_str();
}

std::vector<std::unique_ptr<DcmDataset>> studies_of(finder& find, const recording_query& query) {
  DcmDataset keys = question("STUDY", query.patient_id);
  const std::string range = query.from_date.empty() && query.to_date.empty()
                                ? std::string()
                                : query.from_date + "-" + query.to_date;
  keys.putAndInsertString(DCM_StudyDate, range.c_str());
  keys.putAndInsertString(DCM_StudyInstanceUID, query.study_uid.c_str());
  for (const DcmTagKey& tag : {DCM_PatientName, DCM_IssuerOfPatientID, DCM_StudyDescription})
    keys.insertEmptyElement(tag);
  return find.ask(keys, "the patient's studies");
}

// Whether a series of this Modality (0008,0060) can hold a recording this tool fetches. The
// waveform IODs have modalities of their own (ECG, HD, EPS, AU, RESP, EEG, EMG, EOG, POS), and a
// series holds the instances of one modality; a series of images, RT objects or documents is
// not asked at IMAGE level, which on a patient with a CT saves a question per series and the
// hundreds of answers about its slices. A Modality left empty, or one not known here (a new
// one, a vendor's own, OT), is asked as before: a recording missed would be worse than a
// question more.
bool series_may_hold_waveforms(const std::string& modality) {
  static const std::set<std::string, std::less<>> without_waveforms = {
      "AR",     "ASMT",       "BDUS",     "BI",         "BMD",      "CFM",        "CR",
      "CT",     "CTPROTOCOL", "DG",       "DMS",        "DOC",      "DX",         "ES",
      "FID",    "GM",         "HC",       "IO",         "IOL",      "IVOCT",      "IVUS",
      "KER",    "KO",         "LEN",      "LS",         "M3D",      "MG",         "MR",
      "NM",     "OAM",        "OCT",      "OP",         "OPM",      "OPT",        "OPTBSV",
      "OPTENF", "OPV",        "OSS",      "PA",         "PLAN",     "PR",         "PT",
      "PX",     "REG",        "RF",       "RG",         "RTDOSE",   "RTIMAGE",    "RTINTENT",
      "RTPLAN", "RTRAD",      "RTRECORD", "RTSEGANN",   "RTSTRUCT", "RWV",        "SEG",
      "SM",     "SMR",        "SR",       "SRF",        "STAIN",    "TEXTUREMAP", "TG",
      "US",     "VA",         "XA",       "XAPROTOCOL", "XC"};
  return !without_waveforms.contains(modality);
}

// The waveform recordings of one series of `study`, with what --list shows of them.
void add_recordings(finder& find, const archived_recording& study, DcmDataset& series,
                    std::vector<archived_recording>& found) {
  DcmDataset keys = question("IMAGE", study.patient_id);
  keys.putAndInsertString(DCM_StudyInstanceUID, study.study_instance_uid.c_str());
  const std::string series_uid = uid_of(series, DCM_SeriesInstanceUID);
  keys.putAndInsertString(DCM_SeriesInstanceUID, series_uid.c_str());
  for (const DcmTagKey& tag : {DCM_SOPInstanceUID, DCM_SOPClassUID, DCM_AcquisitionDateTime,
                               DCM_ContentDate, DCM_ContentTime, DCM_InstanceNumber})
    keys.insertEmptyElement(tag);
  for (const auto& instance : find.ask(keys, "the recordings of a series")) {
    const std::string sop_class = uid_of(*instance, DCM_SOPClassUID);
    if (!is_waveform_storage_class(sop_class)) continue;
    archived_recording recording = study;
    recording.series_description = text_of(series, DCM_SeriesDescription);
    recording.series_instance_uid = series_uid;
    recording.series_number = number_of(series, DCM_SeriesNumber);
    recording.instance_number = number_of(*instance, DCM_InstanceNumber);
    recording.sop_class_uid = sop_class;
    recording.sop_instance_uid = uid_of(*instance, DCM_SOPInstanceUID);
    recording.recording_start = readable_start(*instance);
    found.push_back(std::move(recording));
  }
}

}  // namespace

void refuse_patient_pattern(const std::string& patient_id) {
  if (patient_id.empty()) throw archive_error("the patient ID is empty", error_kind::usage);
  if (patient_id.find_first_of("*?\\") != std::string::npos)
    throw archive_error(
        "the patient ID \"" + patient_id +
            "\" holds * ? or \\, which an archive reads as a pattern: give the exact ID",
        error_kind::usage);
}

namespace {

std::vector<archived_recording> find_with(archive_scu& scu, const recording_query& query,
                                          const cancel_flag* cancel) {
  const auto go_on = [&] {
    if (is_cancelled(cancel)) throw archive_error("cancelled");
  };
  scu.open();
  finder find(scu, query.patient_id);
  std::vector<archived_recording> found;
  for (const auto& study_answer : studies_of(find, query)) {
    go_on();
    archived_recording study;
    study.patient_id = query.patient_id;
    study.issuer_of_patient_id = find.issuer();
    study.patient_name = name_for_people(text_of(*study_answer, DCM_PatientName, true));
    study.study_date = readable_date(text_of(*study_answer, DCM_StudyDate));
    study.study_description = text_of(*study_answer, DCM_StudyDescription);
    study.study_instance_uid = uid_of(*study_answer, DCM_StudyInstanceUID);
    DcmDataset keys = question("SERIES", query.patient_id);
    keys.putAndInsertString(DCM_StudyInstanceUID, study.study_instance_uid.c_str());
    keys.insertEmptyElement(DCM_SeriesInstanceUID);
    keys.insertEmptyElement(DCM_SeriesDescription);
    keys.insertEmptyElement(DCM_SeriesNumber);
    keys.insertEmptyElement(DCM_Modality);
    for (const auto& series : find.ask(keys, "the series of a study"))
      if (series_may_hold_waveforms(text_of(*series, DCM_Modality))) {
        go_on();
        add_recordings(find, study, *series, found);
      }
  }
  scu.close();
  return found;
}

}  // namespace

std::vector<archived_recording> find_recordings(const archive_settings& archive,
                                                const recording_query& query,
                                                const cancel_flag* cancel) {
  refuse_patient_pattern(query.patient_id);
  archive_scu scu(archive);
  scu.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel,
                             proposed_transfer_syntaxes());
  std::vector<archived_recording> found;
  try {
    cancel_watch watch(cancel, scu);
    found = find_with(scu, query, cancel);
  } catch (const archive_error&) {
    // Whatever the cut connection or the last answer made of it, a cancelled search is just that.
    if (is_cancelled(cancel))
      throw archive_error("the search of " + archive_label(archive) + " was cancelled");
    throw;
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.recording_start, a.series_number, a.instance_number) <
           std::tie(b.recording_start, b.series_number, b.instance_number);
  });
  return found;
}

}  // namespace motion
