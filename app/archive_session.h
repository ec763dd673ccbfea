#pragma once

#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "archive/site_config.h"

namespace motion {

// The export of `datafiles` and their trace window, as after the file-open dialog: progress lines
// on `progress`, the text file beside the first file, then the traces until the user closes their
// window. `archive` (if any) is where the files were fetched from: the report can be filed there.
// Throws what run_export throws.
void export_and_show_traces(const std::vector<std::string>& datafiles, std::ostream& progress,
                            const archive_settings* archive = nullptr);

// The archive window of `archives` (the first chosen; `note` its first word, as archive_window
// takes it), its
// patient ID field holding `patient_id`. Each fetch is exported and its traces shown as
// export_and_show_traces does, the archive window in sight meanwhile but taking no search or
// fetch; the recordings left out, and a failed export, are said in the archive window. Returns
// when the user closes the archive window. Needs a QApplication.
void run_archive_session(const std::vector<archive_settings>& archives, const QString& patient_id,
                         std::ostream& progress, const QString& note = {});

}  // namespace motion
