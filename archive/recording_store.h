#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive_client.h"

namespace motion {

// Where the recordings of one fetch are written as they arrive: each checked (one that was asked
// for, of the patient asked for), written under a temporary name in its patient's folder and
// renamed when whole. Safe to use from the thread of a storage service of ours.
class recording_store {
 public:
  recording_store(const archive_settings& archive, const std::string& folder,
                  std::vector<archived_recording>& recordings);
  // Whatever was not made whole (a failed or cancelled fetch) is deleted.
  ~recording_store();
  recording_store(const recording_store&) = delete;
  recording_store& operator=(const recording_store&) = delete;

  // The file of recording `index` already there from an earlier fetch (whole, with its SOP
  // instance UID and patient ID), or empty.
  std::string already_there(std::size_t index) const;

  // Takes one received data set; the DIMSE status to answer its C-STORE with. A data set that
  // is refused leaves nothing behind, and its reason is kept for failure().
  Uint16 store(DcmDataset& dataset);

  // Where recording `index` was written, or empty if it has not arrived.
  std::string path_of(std::size_t index) const;
  // The first refusal or write failure, or empty.
  std::string failure() const;

 private:
  std::string patient_folder() const;
  std::string write_whole(DcmDataset& dataset, std::size_t index);
  void refuse(const std::string& why);

  const archive_settings& archive_;
  std::string folder_;
  std::vector<archived_recording>& recordings_;
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> index_of_uid_;
  std::vector<std::string> paths_;
  std::vector<std::string> partials_;
  std::string failure_;
};

}  // namespace motion
