// The chosen files grouped by the patient they are of.
#include <algorithm>

#include "waveform/recording_identity.h"

namespace motion {

std::vector<patient_files> patients_of(const std::vector<recording_identity>& identities) {
  std::vector<patient_files> patients;
  std::vector<const recording_identity*> firsts;  // each group's first file, to compare with
  for (const recording_identity& identity : identities) {
    const auto same_patient = [&identity](const recording_identity* first) {
      return first->patient_id_as_stored == identity.patient_id_as_stored &&
             first->patient_name_as_stored == identity.patient_name_as_stored;
    };
    const auto found = std::find_if(firsts.begin(), firsts.end(), same_patient);
    if (found != firsts.end()) {
      patients[static_cast<std::size_t>(found - firsts.begin())].files.push_back(identity.file);
      continue;
    }
    firsts.push_back(&identity);
    patients.push_back({patient_name_for_people(identity), identity.patient_id, {identity.file}});
  }
  return patients;
}

std::string patient_name_for_people(const recording_identity& identity) {
  if (identity.patient_name.empty()) return identity.patient_name_ideographic;
  if (identity.patient_name_ideographic.empty()) return identity.patient_name;
  return identity.patient_name + " (" + identity.patient_name_ideographic + ")";
}

}  // namespace motion
