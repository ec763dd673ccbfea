#pragma once

#include <string>
#include <vector>

#include "archive/site_config.h"

namespace motion {

// The DICOM file that carries the session report into the archive: beside the report, named
// after it ("run_1_report.pdf" gives "run_1_report.dcm").
std::string report_document_path(const std::string& pdf);

// Files the session report `pdf` in `archive`: it is made into a DICOM Encapsulated PDF
// document of the patient and study of `recording_files` (the recordings it reports on), written
// at report_document_path, and stored with C-STORE. Throws archive_error or export_error saying
// what failed. Runs on any thread.
void file_report_in_archive(const archive_settings& archive, const std::string& pdf,
                            const std::vector<std::string>& recording_files);

}  // namespace motion
