/*
 * Turns a recording's identifiers and the session's extent into the labelled lines of the report's
 * header and the details in a recording's heading. Empty header values go through or_not_recorded
 * and print as words; a study's date and time are joined by study_when first and then checked the
 * same way. The functions share no state and can be called in any order. The number from
 * study_count is what study_fields words, and the report also uses it to decide whether headings
 * name their study.
 */
#include "report/report_fields.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "export/number_format.h"

namespace motion {
namespace {

std::string or_not_recorded(const std::string& value) {
  return value.empty() ? std::string(not_recorded) : value;
}

// The study's date and time, those it has.
std::string study_when(const recording_identity& identity) {
  std::string when = identity.study_date;
  // The space goes in only after a date, so a time alone has no leading blank; with neither, the
  // result stays empty for or_not_recorded to catch.
  if (!identity.study_time.empty()) when += (when.empty() ? "" : " ") + identity.study_time;
  return when;
}

}  // namespace

std::string patient_name_for_page(const recording_identity& identity) {
  // Only this branch can give the placeholder: an ideographic name without the other stands by
  // itself, not beside "not recorded".
  if (identity.patient_name_ideographic.empty()) return or_not_recorded(identity.patient_name);
  if (identity.patient_name.empty()) return identity.patient_name_ideographic;
  return identity.patient_name + "   " + identity.patient_name_ideographic;
}

std::string duration_text(double seconds) {
  // Must come before the rounding: llround has no meaningful result for NaN or infinity, and a
  // negative total would put minus signs in the parts.
  if (!std::isfinite(seconds) || seconds < 0) return std::string(not_recorded);
  // Rounding the total before splitting it lets the carry through: 3599.6 becomes 3600 and prints
  // as 1:00:00, not 0:59:60.
  const auto whole = static_cast<long long>(std::llround(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::vector<report_field> patient_fields(const recording_identity& first) {
  std::string id = or_not_recorded(first.patient_id);
  // The issuer only qualifies an ID, so without one it is dropped instead of following "not
  // recorded".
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

std::vector<report_field> study_fields(const recording_identity& filed_in, std::size_t studies) {
  return {
      {"Study date and time", or_not_recorded(study_when(filed_in))},
      {"Study description", or_not_recorded(filed_in.study_description)},
      {"Accession number", or_not_recorded(filed_in.accession_number)},
      {"Report filed in", studies > 1 ? "this study, the latest of the " + std::to_string(studies) +
                                            "; each recording's study is named over its figures"
                                      : std::string("this study")}};
}

std::size_t study_count(const std::vector<recording_identity>& identities) {
  std::set<std::string> studies;
  for (const recording_identity& identity : identities)
    studies.insert(identity.study_instance_uid.empty()
                       ? '\n' + identity.study_moment + '\n' + identity.accession_number + '\n' +
                             identity.study_description
                       : identity.study_instance_uid);
  return studies.size();
}

std::string recording_heading_details(const recording_identity& identity, bool with_study) {
  std::string details = identity.recording_start.empty() ? std::string(", start not recorded")
                                                         : ", started " + identity.recording_start;
  if (!with_study) return details;
  details += "; study of " + or_not_recorded(study_when(identity)) + ", accession number " +
             or_not_recorded(identity.accession_number);
  // A missing description is left out here, while a missing date or accession number is worded.
  if (!identity.study_description.empty()) details += ", " + identity.study_description;
  return details;
}

std::vector<report_field> recording_fields(const recording_identity& first,
                                           const session_extent& session) {
  // The rate divides the row count below, so a zero, negative, NaN or infinite one leaves both
  // duration and rate "not recorded". With 5400 rows at 30 the duration is 180 seconds, 0:03:00.
  const bool timed = session.rate > 0 && std::isfinite(session.rate);
  const bool several = session.recordings > 1;
  std::string start = or_not_recorded(first.recording_start);
  if (several) start += " (the first of " + std::to_string(session.recordings) + ")";
  return {{"Recording start", start},
          {"Duration", timed ? duration_text(static_cast<double>(session.rows) / session.rate) +
                                   (several ? " in all" : "") + " (" +
                                   std::to_string(session.rows) + " samples)"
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
