/*
 * Turns a report's PDF and the recordings it covers into a DICOM document beside the PDF, then
 * sends that document to the archive.
 */
#include "window/report_filing.h"

#include "archive/archive_client.h"
#include "archive/report_document.h"
#include "files/file_name.h"

namespace motion {

std::string report_document_path(const std::string& pdf) { return with_extension(pdf, ".dcm"); }

void file_report_in_archive(const archive_settings& archive, const std::string& pdf,
                            const std::vector<std::string>& recording_files) {
  report_document_job job;
  job.recordings = recording_files;
  job.pdf_file = pdf;
  job.dicom_file = report_document_path(pdf);
  job.version = MOTION_EXPORT_VERSION;
  // The store step takes the file by its path, so it is written first.
  write_report_document(job);
  store_into_archive(archive, job.dicom_file);
}

}  // namespace motion
