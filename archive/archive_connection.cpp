#include "archive/archive_connection.h"

#include "archive/archive_client.h"
#include "archive/dimse_archive.h"

namespace motion {

std::string dimse_archive::check() { return check_archive(archive_); }

std::vector<archived_recording> dimse_archive::find(const recording_query& query,
                                                    const cancel_flag* cancel) {
  return find_recordings(archive_, query, cancel);
}

std::vector<std::string> dimse_archive::fetch(std::vector<archived_recording>& recordings,
                                              const std::string& folder,
                                              const fetch_progress& progress,
                                              const cancel_flag* cancel) {
  return fetch_recordings(archive_, recordings, folder, progress, cancel);
}

filed_document dimse_archive::store(const std::string& dicom_file, const std::string& shown_as) {
  return store_into_archive(archive_, dicom_file, shown_as);
}

// A second protocol is one more case here, its class beside dimse_archive, and its value of the
// protocol key in site_config.cpp. The switch has no default so that the compiler (-Wswitch)
// names a protocol read from the file but not opened here.
std::unique_ptr<archive_connection> open_archive(const archive_settings& archive) {
  switch (archive.protocol) {
    case archive_protocol::dicom:
      break;
  }
  return std::make_unique<dimse_archive>(archive);
}

}  // namespace motion
