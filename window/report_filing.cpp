#include "window/report_filing.h"

#include "archive/archive_client.h"
#include "archive/report_document.h"
#include "files/file_name.h"

namespace motion {

std::string report_document_path(const std::string& pdf) { return with_extension(pdf, ".dcm"); }

void file_report_in_archive(const archive_settings& archive, const std::string& pdf,
                            const std::vector<std::string>& recording_files) {
  const std::string document = report_document_path(pdf);
  write_report_document({recording_files, pdf, document, MOTION_EXPORT_VERSION});
  store_into_archive(archive, document);
}

}  // namespace motion
