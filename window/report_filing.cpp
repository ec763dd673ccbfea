#include "window/report_filing.h"

#include "archive/archive_client.h"
#include "files/file_name.h"
#ifdef MOTION_EXPORT_REPORT_DOCUMENT
#include "archive/report_document.h"
#endif

namespace motion {
namespace {

// REPORT DOCUMENT SEAM: the session report made a DICOM Encapsulated PDF at `dicom_path`, by
// archive/'s write_report_document where the build has it.
void write_report_document_for_filing(const std::string& pdf,
                                      const std::vector<std::string>& recording_files,
                                      const std::string& dicom_path) {
#ifdef MOTION_EXPORT_REPORT_DOCUMENT
  write_report_document({recording_files, pdf, dicom_path, MOTION_EXPORT_VERSION});
#else
  (void)pdf, (void)recording_files, (void)dicom_path;
  throw archive_error("This build of motion-export cannot make the report's DICOM document.");
#endif
}

}  // namespace

std::string report_document_path(const std::string& pdf) { return with_extension(pdf, ".dcm"); }

void file_report_in_archive(const archive_settings& archive, const std::string& pdf,
                            const std::vector<std::string>& recording_files) {
  const std::string document = report_document_path(pdf);
  write_report_document_for_filing(pdf, recording_files, document);
  store_into_archive(archive, document);
}

}  // namespace motion
