#pragma once

#include <string>
#include <vector>

#include "archive/archive_connection.h"

namespace motion {

// The DICOM file that carries the session report into the archive: beside the report, named
// after it ("run_1_report.pdf" gives "run_1_report.dcm").
std::string report_document_path(const std::string& pdf);

// The session report made a DICOM document to file, and whom and what it is filed under, read
// back from the document itself, in words for the user to confirm.
struct report_for_filing {
  std::string dicom_file;  // UTF-8
  std::string patient;     // "DOE, Jane - ID P-4711 (issuer HOSP-A)"
  std::string study;       // "2024-01-02 09:00:00 - accession number A-1 - Motion review"
};

// Makes the session report `pdf` (`pdf_bytes`, its bytes as written) a DICOM Encapsulated PDF
// document of the patient and study of `recording_files` (the recordings it reports on), written
// at report_document_path. Throws export_error saying what keeps it from being made.
report_for_filing make_report_for_filing(const std::string& pdf, const std::string& pdf_bytes,
                                         const std::vector<std::string>& recording_files);

// Stores the document made by make_report_for_filing in `archive`. Throws
// archive_error or export_error saying what failed. Runs on any thread.
void file_report_in_archive(archive_connection& archive, const report_for_filing& report);

// The session report `pdf` of `recordings` (as chosen) written as a DICOM document at
// `dicom_file`, as make_report_for_filing writes it; messages name that file as `shown_as`
// (empty: by its path). Throws export_error saying what keeps it from being made.
void write_report_for_filing(const std::vector<std::string>& recordings, const std::string& pdf,
                             const std::string& dicom_file, const std::string& shown_as);

// Stores the DICOM document `dicom_file` (named in messages as `shown_as`, empty: by its path)
// in `archive`, and returns the line that says where it is filed ("Filed - in PACS,
// study 2024-03-05 A-7731"). Throws archive_error or export_error saying what failed.
std::string file_report_document(archive_connection& archive, const std::string& dicom_file,
                                 const std::string& shown_as);

}  // namespace motion
