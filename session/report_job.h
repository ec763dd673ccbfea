#pragma once

#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "figures/motion_figures.h"
#include "report/session_report_job.h"
#include "waveform/motion_channels.h"
#include "waveform/recording_identity.h"

namespace motion {

// How a session report is asked for: the figures' tolerance and reference, the program that
// makes it, and the PDF file to write (UTF-8).
struct report_request {
  double tolerance = default_tolerance;
  figure_reference reference = figure_reference::first_second;
  std::string program;
  std::string report_path;
};

// The session report's job of an export run: its figures' table (export_result::figures_df), the
// first file's taken channels and SamplingFrequency, the chosen files and the text file the run
// wrote, as both programs make it. The window adds its cursors and the review, the command line
// the figures and checksums it worked out alongside the text file.
session_report_job report_job_for(const motion_table& df, const std::vector<matched_channel>& chs,
                                  const std::vector<file_rows>& files, double sampling_frequency,
                                  const std::string& text_file, const report_request& request);

// Why no report is made of the recordings of `identities`, or nothing: a report goes into one
// patient's record, and they are of several patients (several_patients_refusal's words).
std::string several_patients_problem(const std::vector<recording_identity>& identities);

}  // namespace motion
