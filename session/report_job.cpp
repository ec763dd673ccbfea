/*
 * Gathers an export run's results and the user's request into one report job, and words the
 * refusal for recordings of several patients.
 */
#include "session/report_job.h"

namespace motion {

session_report_job report_job_for(const motion_table& df, const std::vector<matched_channel>& chs,
                                  const std::vector<file_rows>& files, double sampling_frequency,
                                  const std::string& text_file, const report_request& request) {
  // The job holds references to these three, so they must outlive it. Fields not set below keep
  // their defaults.
  session_report_job job{df, chs, files};
  job.sampling_frequency = sampling_frequency;
  job.text_file = text_file;
  job.tolerance = request.tolerance;
  job.reference = request.reference;
  job.program = request.program;
  job.report_path = request.report_path;
  return job;
}

std::string several_patients_problem(const std::vector<recording_identity>& identities) {
  const std::vector<patient_files> patients = patients_of(identities);
  return patients.size() > 1 ? several_patients_refusal(patients) : std::string();
}

}  // namespace motion
