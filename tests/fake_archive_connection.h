#pragma once

// An archive connection with no network under it, for the front ends' tests where what the
// archive answers matters and how it is reached does not: it answers from what the test put in
// it, and remembers what it was asked.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_connection.h"
#include "archive/recording_files.h"
#include "files/file_path.h"

namespace motion::test {

// What the fake archive holds and was asked, shared by every connection opened to it: the
// window opens one for each search and each fetch, on its worker's thread.
struct fake_archive_holdings {
  std::vector<archived_recording> recordings;  // find answers those of the patient asked
  std::map<std::string, std::string> bytes;    // by SOP instance UID: the file fetch writes
  std::string failure;                         // not empty: every call throws it as archive_error

  std::vector<recording_query> asked;
  std::vector<std::string> stored;
  std::mutex lock;
};

class fake_archive_connection final : public archive_connection {
 public:
  fake_archive_connection(archive_settings archive, std::shared_ptr<fake_archive_holdings> held)
      : archive_(std::move(archive)), held_(std::move(held)) {}

  const archive_settings& settings() const override { return archive_; }

  std::string check() override {
    const std::lock_guard guard(held_->lock);
    fail_if_told();
    return "the fake archive " + archive_.name + " answers\n";
  }

  std::vector<archived_recording> find(const recording_query& query, const cancel_flag*) override {
    const std::lock_guard guard(held_->lock);
    held_->asked.push_back(query);
    fail_if_told();
    std::vector<archived_recording> found;
    for (const archived_recording& r : held_->recordings)
      if (r.patient_id == query.patient_id) found.push_back(r);
    return found;
  }

  // Each recording written whole into its patient's folder, named as the archive client names it,
  // in the order given.
  std::vector<std::string> fetch(std::vector<archived_recording>& recordings,
                                 const std::string& folder, const fetch_progress& progress,
                                 const cancel_flag* cancel) override {
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < recordings.size(); ++k) {
      std::string bytes;
      {
        const std::lock_guard guard(held_->lock);
        fail_if_told();
        bytes = held_->bytes.at(recordings[k].sop_instance_uid);
      }
      if (cancel && *cancel)
        throw archive_error("the fetch from the archive " + archive_.name + " was cancelled");
      const std::string patient = folder + "/" + folder_name_for_patient(recordings[k].patient_id);
      const std::string path =
          patient + "/" +
          recording_file_name(recordings[k].recording_start, recordings[k].sop_instance_uid);
      std::filesystem::create_directories(to_fs_path(patient));
      std::ofstream(to_fs_path(path), std::ios::binary) << bytes;
      paths.push_back(path);
      if (progress) progress(k, path);
    }
    return paths;
  }

  filed_document store(const std::string& dicom_file, const std::string&) override {
    const std::lock_guard guard(held_->lock);
    fail_if_told();
    held_->stored.push_back(dicom_file);
    return {};
  }

 private:
  void fail_if_told() const {
    if (!held_->failure.empty()) throw archive_error(held_->failure);
  }

  archive_settings archive_;
  std::shared_ptr<fake_archive_holdings> held_;
};

// Opens every archive as the fake holding `held`.
inline archive_opener fake_archive(std::shared_ptr<fake_archive_holdings> held) {
  return [held](const archive_settings& archive) -> std::unique_ptr<archive_connection> {
    return std::make_unique<fake_archive_connection>(archive, held);
  };
}

}  // namespace motion::test
