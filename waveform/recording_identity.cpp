#include "waveform/recording_identity.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <optional>
#include <string_view>

#include "dicom_text/dicom_date_time.h"
#include "dicom_text/dicom_text.h"
#include "dicom_text/person_name.h"
#include "files/export_error.h"
#include "waveform/dcmtk_setup.h"
#include "waveform/dicom_file.h"
#include "waveform/filing_study.h"

namespace motion {
namespace {

// No identifier comes near this many bytes (the longest, a PN, holds three groups of 64
// characters); a longer value is damage, not a name to load and show.
constexpr Uint32 longest_identifier = 16 * 1024;

// The value's bytes as stored, without DCMTK converting any character; nullopt where the
// attribute is absent.
std::optional<std::string> raw_value(DcmDataset& dataset, const DcmTagKey& tag,
                                     const std::string& path) {
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(tag, element).bad() || element == nullptr) return std::nullopt;
  if (element->getLength() == 0) return std::string();
  const std::string name = DcmTag(tag).getTagName() + std::string(" ") + tag.toString().c_str();
  if (element->getLength() > longest_identifier)
    throw export_error(path + ": " + name + " is " + std::to_string(element->getLength()) +
                       " bytes long, longer than any identifier");
  OFString value;
  if (element->isaString()) {
    if (element->getOFStringArray(value, OFFalse).bad())
      throw export_error(path + ": " + name + " cannot be read");
    return std::string(value.c_str(), value.length());
  }
  // Written with an unknown value representation (UN), the text is still the bytes stored.
  Uint8* bytes = nullptr;
  if (element->getUint8Array(bytes).bad() || bytes == nullptr)
    throw export_error(path + ": " + name + " is not stored as text");
  return std::string(reinterpret_cast<const char*>(bytes), element->getLength());
}

// Spaces around a value are padding in every value representation read here; a NUL at the end
// pads it where a writer got it wrong.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

class identity_reader {
 public:
  identity_reader(DcmDataset& dataset, const std::string& path)
      : dataset_(dataset),
        path_(path),
        character_set_(raw_value(dataset, DCM_SpecificCharacterSet, path).value_or("")) {}

  // The value decoded to UTF-8, without its padding; empty where absent.
  std::string text(const DcmTagKey& tag, bool person_name = false) {
    const auto raw = raw_value(dataset_, tag, path_);
    if (!raw) return {};
    decoded_text decoded = decode_dicom_text(*raw, character_set_, person_name);
    replaced_ = replaced_ || decoded.replaced;
    return trimmed(std::move(decoded.utf8));
  }

  bool replaced() const { return replaced_; }

 private:
  DcmDataset& dataset_;
  const std::string& path_;
  std::string character_set_;
  bool replaced_ = false;
};

// AcquisitionDateTime, else ContentDate with ContentTime; the offset of the DT value itself, else
// Timezone Offset From UTC.
std::string recording_start(identity_reader& read) {
  const std::string offset = read.text(DCM_TimezoneOffsetFromUTC);
  const auto with_offset = [&offset](std::string start) {
    if (start.empty() || offset.empty()) return start;
    return start + " " + offset;
  };
  const std::string acquired = read.text(DCM_AcquisitionDateTime);
  if (!acquired.empty()) {
    const bool own_offset = acquired.size() > 5 &&
                            is_utc_offset(std::string_view(acquired).substr(acquired.size() - 5));
    const std::string start = readable_date_time(acquired);
    return own_offset ? start : with_offset(start);
  }
  const std::string date = read.text(DCM_ContentDate);
  if (date.empty()) return {};
  const std::string time = read.text(DCM_ContentTime);
  return with_offset(readable_date(date) + (time.empty() ? "" : " " + readable_time(time)));
}

}  // namespace

recording_identity read_recording_identity(const std::string& path) {
  prepare_dcmtk(path);
  const auto file = dicom_file::read_header(path);
  identity_reader read(file->dataset(), path);

  recording_identity identity;
  identity.file = path;
  identity.patient_name_as_stored = read.text(DCM_PatientName, true);
  const person_name name = split_person_name(identity.patient_name_as_stored);
  identity.patient_name = alphabetic_name_for_people(name);
  identity.patient_name_ideographic = ideographic_name_for_people(name);
  identity.patient_id_as_stored = read.text(DCM_PatientID);
  identity.patient_id = identity.patient_id_as_stored;
  identity.issuer_of_patient_id = read.text(DCM_IssuerOfPatientID);
  identity.patient_birth_date = readable_date(read.text(DCM_PatientBirthDate));
  identity.patient_sex = read.text(DCM_PatientSex);
  identity.study_date = readable_date(read.text(DCM_StudyDate));
  identity.study_time = readable_time(read.text(DCM_StudyTime));
  identity.study_description = read.text(DCM_StudyDescription);
  identity.accession_number = read.text(DCM_AccessionNumber);
  identity.study_instance_uid = read.text(DCM_StudyInstanceUID);
  identity.study_moment = study_moment(read.text(DCM_StudyDate), read.text(DCM_StudyTime));
  identity.recording_start = recording_start(read);
  identity.manufacturer = read.text(DCM_Manufacturer);
  identity.manufacturer_model_name = read.text(DCM_ManufacturerModelName);
  identity.device_serial_number = read.text(DCM_DeviceSerialNumber);
  identity.software_versions = read.text(DCM_SoftwareVersions);
  identity.institution_name = read.text(DCM_InstitutionName);
  identity.sop_instance_uid = read.text(DCM_SOPInstanceUID);
  identity.replaced_characters = read.replaced();
  return identity;
}

}  // namespace motion
