// The chosen files grouped by the patient they are of.
#include <algorithm>

#include "waveform/recording_identity.h"

namespace motion {
namespace {

// The file's name without its folder, to name a recording in a line that names several.
std::string file_name_in(const std::string& path) {
  // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept;
  // "scans/a.dcm" gives "a.dcm".
  return path.substr(path.find_last_of("/\\") + 1);
}

}  // namespace

// Compares the ID and name as stored, not the forms made for people, and the issuer too, since two
// issuers can give out the same ID. Empty values compare equal, so files that record none of the
// three count as one patient.
bool same_patient(const recording_identity& one, const recording_identity& other) {
  return one.patient_id_as_stored == other.patient_id_as_stored &&
         one.issuer_of_patient_id == other.issuer_of_patient_id &&
         one.patient_name_as_stored == other.patient_name_as_stored;
}

std::vector<patient_files> patients_of(const std::vector<recording_identity>& identities) {
  std::vector<patient_files> patients;
  std::vector<const recording_identity*> firsts;  // each group's first file, to compare with
  for (const recording_identity& identity : identities) {
    const auto found = std::find_if(
        firsts.begin(), firsts.end(),
        [&identity](const recording_identity* first) { return same_patient(*first, identity); });
    if (found != firsts.end()) {
      // firsts and patients grow together, one entry each per group, so an index found in one is
      // the same group's index in the other.
      patients[static_cast<std::size_t>(found - firsts.begin())].files.push_back(identity.file);
      continue;
    }
    // The pointer stays good because identities is not changed during the call.
    firsts.push_back(&identity);
    patients.push_back({patient_name_for_people(identity),
                        identity.patient_id,
                        {identity.file},
                        identity.issuer_of_patient_id});
  }
  return patients;
}

// Groups are parted by "; " and files by ", ", as in: DOE, Jan, ID "7": a.dcm, b.dcm; no name
// recorded, no ID recorded: c.dcm.
std::string patients_in_words(const std::vector<patient_files>& patients) {
  std::string words;
  for (const patient_files& patient : patients) {
    std::string who = patient.patient_name.empty() ? "no name recorded" : patient.patient_name;
    who += patient.patient_id.empty() ? ", no ID recorded" : ", ID \"" + patient.patient_id + "\"";
    if (!patient.issuer_of_patient_id.empty())
      who += " (issuer \"" + patient.issuer_of_patient_id + "\")";
    std::string files;
    for (const std::string& file : patient.files)
      files += (files.empty() ? "" : ", ") + file_name_in(file);
    words += (words.empty() ? "" : "; ") + who + ": " + files;
  }
  return words;
}

// The group count is written unchecked, so the sentence holds only for two or more groups.
std::string several_patients_refusal(const std::vector<patient_files>& patients) {
  return "no report is written: the recordings are of " + std::to_string(patients.size()) +
         " different patients (" + patients_in_words(patients) + "); make one report per patient";
}

std::string patient_name_for_people(const recording_identity& identity) {
  if (identity.patient_name.empty()) return identity.patient_name_ideographic;
  if (identity.patient_name_ideographic.empty()) return identity.patient_name;
  return identity.patient_name + " (" + identity.patient_name_ideographic + ")";
}

}  // namespace motion
