#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "figures/motion_figures.h"
#include "report/report_review.h"
#include "waveform/motion_channels.h"

namespace motion {

// What a session report is made from: the export run's table and files, the text file it wrote,
// the tolerance the figures count against, and the selection between cursors A and B where the
// window has one. Plain C++, so that motion-export-cli hands it to the module that draws it.
struct session_report_job {
  session_report_job(const motion_table& table, const std::vector<matched_channel>& channels,
                     const std::vector<file_rows>& chosen)
      : df(table), chs(channels), files(chosen) {}

  const motion_table& df;
  const std::vector<matched_channel>& chs;  // the first file's taken channels
  const std::vector<file_rows>& files;      // the chosen files, the first one first
  double sampling_frequency = 0;            // the first file's
  std::string text_file;                    // the export's text file, complete
  double tolerance = default_tolerance;
  figure_reference reference = figure_reference::first_second;  // what d is taken against
  std::optional<std::size_t> cursor_a, cursor_b;
  // The figures of each recording and "all" at `tolerance` and `reference`, where already worked
  // out (as recording_figures gives them); null: worked out for the report.
  const figures_of_recordings* figures = nullptr;
  // The SHA-256 of each chosen file (sha256_of_file), in `files`' order, where already worked
  // out; empty: worked out for the report.
  std::vector<std::string> checksums;
  std::string program;  // the program that makes the report, named on it
  // The review typed in before the report is written; empty: the page says "Not reviewed".
  report_review review;
  std::string report_path;  // UTF-8, the PDF file to write
};

}  // namespace motion
