#include "report/report_fields.h"

#include <cmath>
#include <cstdio>

#include "export/number_format.h"

namespace motion {
namespace {

std::string or_not_recorded(const std::string& value) {
  return value.empty() ? std::string(not_recorded) : value;
}

}  // namespace

std::string patient_name_for_page(const recording_identity& identity) {
  if (identity.patient_name_ideographic.empty()) return or_not_recorded(identity.patient_name);
  if (identity.patient_name.empty()) return identity.patient_name_ideographic;
  return identity.patient_name + "   " + identity.patient_name_ideographic;
}

std::string duration_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::string(not_recorded);
  const auto whole = static_cast<long long>(std::llround(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::vector<report_field> patient_fields(const recording_identity& first) {
  std::string id = or_not_recorded(first.patient_id);
  if (!first.patient_id.empty() && !first.issuer_of_patient_id.empty())
    id += " (issuer: " + first.issuer_of_patient_id + ")";
  return {{"Patient name", patient_name_for_page(first)},
          {"Patient ID", id},
          {"Birth date", or_not_recorded(first.patient_birth_date)},
          {"Sex", or_not_recorded(first.patient_sex)}};
}

std::vector<report_field> several_patients_fields(std::size_t patients) {
  const std::string several = std::to_string(patients) + " different patients, listed above";
  return {{"Patient name", several}, {"Patient ID", several}, {"Study", several}};
}

std::vector<report_field> study_fields(const recording_identity& first) {
  std::string when = first.study_date;
  if (!first.study_time.empty()) when += (when.empty() ? "" : " ") + first.study_time;
  return {{"Study date and time", or_not_recorded(when)},
          {"Study description", or_not_recorded(first.study_description)},
          {"Accession number", or_not_recorded(first.accession_number)}};
}

std::vector<report_field> recording_fields(const recording_identity& first,
                                           const session_extent& session) {
  const bool timed = session.rate > 0 && std::isfinite(session.rate);
  return {{"Recording start", or_not_recorded(first.recording_start)},
          {"Duration", timed ? duration_text(static_cast<double>(session.rows) / session.rate) +
                                   " (" + std::to_string(session.rows) + " samples)"
                             : std::string(not_recorded)},
          {"Sampling rate",
           timed ? format_number(session.rate) + " samples per second" : std::string(not_recorded)},
          {"Recordings", std::to_string(session.recordings)}};
}

std::vector<report_field> device_fields(const recording_identity& first) {
  return {{"Manufacturer", or_not_recorded(first.manufacturer)},
          {"Model", or_not_recorded(first.manufacturer_model_name)},
          {"Serial number", or_not_recorded(first.device_serial_number)},
          {"Software versions", or_not_recorded(first.software_versions)},
          {"Institution", or_not_recorded(first.institution_name)}};
}

}  // namespace motion
