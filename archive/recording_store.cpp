/*
 * Brings the data sets of one fetch to disk in two steps: store checks each against the list of
 * recordings asked for and writes it under a partial name, and keep then renames it to its final
 * name. A path in partials_ marks a file still to be renamed, and the destructor deletes those
 * that are left. Data sets may arrive on another thread, so store, received, keep and failure hold
 * mutex_ while they work.
 */
#include "archive/recording_store.h"

#include <dcmtk/dcmdata/dctk.h>

#include <filesystem>

#include "archive/archive_scu.h"
#include "archive/dcmtk_file_name.h"
#include "archive/recording_files.h"
#include "files/file_path.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

std::string string_of(DcmItem& item, const DcmTagKey& tag) {
  OFString value;
  item.findAndGetOFString(tag, value);
  return value.c_str();
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(to_fs_path(path), ignored);
}

// Whether a recording's IssuerOfPatientID makes it another patient's than the one asked for: the
// same ID of another issuer is another patient. Where the archive's answer or the file names no
// issuer, nothing tells the two apart.
bool other_issuer(const archived_recording& asked, const std::string& issuer) {
  return !asked.issuer_of_patient_id.empty() && !issuer.empty() &&
         issuer != asked.issuer_of_patient_id;
}

}  // namespace

// The recordings are held by reference: the list must outlive the store and keep its order and
// length, since index_of_uid_ and partials_ go by position. The UIDs are checked here because they
// become parts of file names; one such as "../x" ends in an exception.
recording_store::recording_store(const archive_settings& archive, const std::string& folder,
                                 std::vector<archived_recording>& recordings)
    : archive_(archive), folder_(folder), recordings_(recordings), partials_(recordings.size()) {
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    if (!is_uid(recordings[i].sop_instance_uid))
      throw archive_error(archive_label(archive) + " named a recording with \"" +
                          recordings[i].sop_instance_uid + "\", which is not a UID");
    index_of_uid_[recordings[i].sop_instance_uid] = i;
  }
}

recording_store::~recording_store() {
  for (const std::string& partial : partials_)
    if (!partial.empty()) remove_quietly(partial);
}

std::string recording_store::patient_folder() const {
  const std::string patient = recordings_.empty() ? "_" : recordings_.front().patient_id;
  return folder_ + "/" + folder_name_for_patient(patient);
}

std::string recording_store::already_there(std::size_t index) const {
  const archived_recording& recording = recordings_[index];
  std::error_code error;
  const auto folder = to_fs_path(patient_folder());
  if (!std::filesystem::is_directory(folder, error)) return {};
  // The file is found by its ending, whatever start time its name begins with. The leading '_'
  // keeps 1.2.3 from matching a file of 9.1.2.3.
  const std::string ending = "_" + recording.sop_instance_uid + ".dcm";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto utf8 = entry.path().filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    if (!name.ends_with(ending)) continue;
    const std::string path = patient_folder() + "/" + name;
    DcmFileFormat file;
    // A matching name is not enough: a file that cannot be loaded, or that holds other IDs, is
    // passed over and the search goes on.
    if (file.loadFile(dcmtk_file_name(path)).bad()) continue;
    DcmDataset& data = *file.getDataset();
    if (string_of(data, DCM_SOPInstanceUID) == recording.sop_instance_uid &&
        string_of(data, DCM_PatientID) == recording.patient_id &&
        !other_issuer(recording, string_of(data, DCM_IssuerOfPatientID)))
      return path;
  }
  return {};
}

// Call with mutex_ held: store has locked it already, and it is not recursive, so locking again
// here would hang.
void recording_store::refuse(const std::string& why) {
  if (failure_.empty()) failure_ = archive_label(archive_) + " " + why;
}

Uint16 recording_store::store(DcmDataset& dataset) {
  std::lock_guard lock(mutex_);
  const std::string uid = string_of(dataset, DCM_SOPInstanceUID);
  const auto found = index_of_uid_.find(uid);
  if (found == index_of_uid_.end()) {
    refuse("sent a recording that was not asked for: it was not kept");
    return STATUS_STORE_Refused_NotAuthorized;
  }
  const archived_recording& asked = recordings_[found->second];
  if (string_of(dataset, DCM_PatientID) != asked.patient_id ||
      other_issuer(asked, string_of(dataset, DCM_IssuerOfPatientID))) {
    refuse("sent a recording of another patient than " + asked.patient_id +
           (asked.issuer_of_patient_id.empty() ? std::string()
                                               : " (issuer " + asked.issuer_of_patient_id + ")") +
           ": nothing of it was kept");
    return STATUS_STORE_Refused_NotAuthorized;
  }
  // A failed write becomes a status here instead of an exception, so that the C-STORE can still be
  // answered.
  try {
    write_partial(dataset, found->second);
  } catch (const std::exception& failure) {
    refuse(std::string("sent a recording that cannot be written: ") + failure.what());
    return STATUS_STORE_Refused_OutOfResources;
  }
  return STATUS_Success;
}

// Written under its temporary name, in the transfer syntax it came in.
void recording_store::write_partial(DcmDataset& dataset, std::size_t index) {
  std::error_code error;
  std::filesystem::create_directories(to_fs_path(patient_folder()), error);
  const std::string partial =
      patient_folder() + "/" + partial_file_name(recordings_[index].sop_instance_uid);
  // Noted before the write begins, so that the destructor also finds a file that a failure cut
  // short.
  partials_[index] = partial;
  E_TransferSyntax syntax = dataset.getOriginalXfer();
  if (syntax == EXS_Unknown) syntax = EXS_LittleEndianExplicit;
  DcmFileFormat file(&dataset, OFFalse);  // the data set itself, not a copy: handed back below
  const OFCondition saved = file.saveFile(dcmtk_file_name(partial), syntax, EET_ExplicitLength,
                                          EGL_recalcGL, EPD_withoutPadding);
  // Must come before the throw below: file would otherwise delete the caller's data set when it
  // goes out of scope.
  file.getAndRemoveDataset();
  if (saved.bad()) throw archive_error(partial + ": " + saved.text());
}

// False again once keep has renamed the file, because keep clears the partial path.
bool recording_store::received(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return !partials_[index].empty();
}

// Its recording start read from the file where the archive did not say it, then renamed.
std::string recording_store::keep(std::size_t index) {
  std::lock_guard lock(mutex_);
  // A reference, so a start read from the file also reaches the caller's list. The partial path
  // must not be empty here, so ask received first.
  archived_recording& recording = recordings_[index];
  const std::string partial = partials_[index];
  if (recording.recording_start.empty())
    recording.recording_start = read_recording_identity(partial).recording_start;
  const std::string whole = patient_folder() + "/" +
                            recording_file_name(recording.recording_start, recording.sop_instance_uid);
  std::error_code error;
  std::filesystem::rename(to_fs_path(partial), to_fs_path(whole), error);
  if (error) throw archive_error(whole + ": " + error.message());
  // Cleared only after the rename has worked; when it fails, the destructor still deletes the
  // partial file.
  partials_[index].clear();
  return whole;
}

std::string recording_store::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace motion
