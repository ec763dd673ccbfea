#pragma once

#include <string>
#include <vector>

#include "archive/archive_connection.h"

namespace motion {

// The archive reached by DICOM's network services (protocol = dicom): C-ECHO, C-FIND, C-GET or
// C-MOVE, C-STORE, plainly or over TLS, as archive_client.h does them.
class dimse_archive final : public archive_connection {
 public:
  explicit dimse_archive(archive_settings archive) : archive_(std::move(archive)) {}

  const archive_settings& settings() const override { return archive_; }
  std::string check() override;
  std::vector<archived_recording> find(const recording_query& query,
                                       const cancel_flag* cancel) override;
  std::vector<std::string> fetch(std::vector<archived_recording>& recordings,
                                 const std::string& folder, const fetch_progress& progress,
                                 const cancel_flag* cancel) override;
  filed_document store(const std::string& dicom_file, const std::string& shown_as) override;

 private:
  archive_settings archive_;
};

}  // namespace motion
