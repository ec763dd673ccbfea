#pragma once

#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "report/session_report_job.h"
#include "waveform/motion_channels.h"

namespace motion {

// motion-export-cli draws --plot's figure and --report's pages with Qt's widgets, which take longer
// to load than a plain export takes to run. They live in a module of their own, loaded from beside
// the program only when a figure is asked for; this is what the two share.

// The module's file name, without the platform's prefix and suffix. It keeps the name it had when
// it drew only the figure: the packages, the installed tree and the user's guide name that file.
inline constexpr const char* drawing_module_file_name = "motion-figure-image";

struct figure_image_job {
  const motion_table& df;
  const std::vector<matched_channel>& chs;
  // Where each chosen file's rows begin, for the file markers; the first file is named in a
  // message about too few motion channels.
  const std::vector<file_rows>& files;
  std::string image_path;  // UTF-8, .png or .pdf
};

// The module's entry point, by this name: draws the trace window's figure offscreen and writes it
// as write_figure_image does. Returns false, with the message in `failure`, if it cannot.
inline constexpr const char* figure_image_entry_name = "motion_write_figure_image";
using figure_image_entry = bool (*)(const figure_image_job& job, std::string& failure);

// The second entry point, by this name: writes the session report (--report) as
// write_session_report does. Returns false, with the message in `failure`, if it cannot.
inline constexpr const char* session_report_entry_name = "motion_write_session_report";
using session_report_entry = bool (*)(const session_report_job& job, std::string& failure);

}  // namespace motion
