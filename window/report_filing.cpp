#include "window/report_filing.h"

#include "archive/archive_client.h"
#include "files/file_name.h"

namespace motion {
namespace {

// REPORT DOCUMENT SEAM: the writer of the Encapsulated PDF document goes here once archive/ has
// it (write_report_document(pdf, recordings, dicom_path)).
void write_report_document_seam(const std::string& /*pdf*/,
                                const std::vector<std::string>& /*recording_files*/,
                                const std::string& /*dicom_path*/) {
  throw archive_error("This build cannot make the report's DICOM document yet.");
}

}  // namespace

std::string report_document_path(const std::string& pdf) { return with_extension(pdf, ".dcm"); }

void file_report_in_archive(const archive_settings& archive, const std::string& pdf,
                            const std::vector<std::string>& recording_files) {
  const std::string document = report_document_path(pdf);
  write_report_document_seam(pdf, recording_files, document);
  store_into_archive(archive, document);
}

}  // namespace motion
