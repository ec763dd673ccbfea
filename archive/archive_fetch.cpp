#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <memory>
#include <optional>

#include "archive/archive_client.h"
#include "archive/archive_scu.h"
#include "archive/cancel_watch.h"
#include "archive/move_receiver.h"
#include "archive/recording_store.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

// The keys that name one recording at IMAGE level.
DcmDataset keys_of(const archived_recording& recording) {
  DcmDataset keys;
  keys.putAndInsertString(DCM_QueryRetrieveLevel, "IMAGE");
  keys.putAndInsertString(DCM_StudyInstanceUID, recording.study_instance_uid.c_str());
  keys.putAndInsertString(DCM_SeriesInstanceUID, recording.series_instance_uid.c_str());
  keys.putAndInsertString(DCM_SOPInstanceUID, recording.sop_instance_uid.c_str());
  return keys;
}

// The last status of a retrieval's answers; 0xFFFF if there were none.
Uint16 final_status(OFList<RetrieveResponse*>& responses) {
  Uint16 status = 0xFFFF;
  for (RetrieveResponse* response : responses) {
    status = response->m_status;
    delete response;
  }
  responses.clear();
  return status;
}

archive_error cancelled(const archive_settings& archive) {
  return archive_error("the fetch from " + archive_label(archive) + " was cancelled");
}

// "recording 2 of 5", as --list numbers them.
std::string which(std::size_t index, std::size_t count) {
  return "recording " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// A retrieval's outcome for one recording: a refusal the store noted, a failure of our storage
// service, a recording that did not come, or a final status that is no success; else the
// recording is kept under its own name and this is its path.
std::string outcome(const archive_settings& archive, recording_store& store, std::size_t index,
                    std::size_t count, Uint16 status, const std::string& also_failed = {}) {
  if (const std::string failure = store.failure(); !failure.empty()) throw archive_error(failure);
  if (!also_failed.empty()) throw archive_error(also_failed);
  if (!store.received(index))
    throw archive_error(archive_label(archive) + " did not send " + which(index, count) +
                        " (status " + status_in_words(status) + ")");
  if (status != 0x0000 && (status & 0xF000) != 0xB000)
    throw archive_error(archive_label(archive) + " ended the fetch of " + which(index, count) +
                        " with status " + status_in_words(status) + ": it was not kept");
  return store.keep(index);
}

// A C-MOVE that failed with nothing sent: the archive could not, or would not, reach our storage
// service. Most often it does not know our AE title as a destination at this machine's address
// and move_port (0xA801, or a failure of its own); over TLS it connects to us as to a TLS server,
// and a certificate of ours made for clients only is refused there.
std::string refused_move(const archive_settings& archive, std::size_t index, std::size_t count,
                         Uint16 status) {
  const std::string label = archive_label(archive);
  const std::string ours = "our AE title \"" + archive.calling_ae + "\"";
  const std::string status_text = "(status " + status_in_words(status) + ")";
  const std::string what =
      status == 0xA801 ? label + " does not know " + ours + " as a move destination " + status_text
                       : label + " did not send " + which(index, count) + " " + status_text;
  if (archive.tls && lacks_server_auth(archive.certificate_file))
    return what + ": over TLS it sends to us as to a TLS server, and our certificate_file \"" +
           archive.certificate_file +
           "\" is made for clients only (its extended key usage lacks serverAuth); ask for a "
           "certificate that has it";
  const std::string where =
      "this machine's address and move_port " + std::to_string(archive.move_port);
  if (status == 0xA801) return what + ": ask its administrator to add it, with " + where;
  return what + ": it may not know " + ours + " at " + where + "; ask its administrator";
}

// C-GET: the archive sends the recordings on our own association, as C-STOREs to us; every
// waveform class is proposed with us in the SCP role, as the archive may only send what was.
class getter : public archive_scu {
 public:
  getter(const archive_settings& archive, recording_store& store, const cancel_flag* cancel)
      : archive_scu(archive), store_(store), cancel_(cancel) {
    addPresentationContext(UID_GETStudyRootQueryRetrieveInformationModel,
                           proposed_transfer_syntaxes());
    for (const std::string& uid : waveform_storage_classes())
      addPresentationContext(uid.c_str(), proposed_transfer_syntaxes(), ASC_SC_ROLE_SCP);
  }

  std::string fetch(const archived_recording& recording, std::size_t index, std::size_t count) {
    const T_ASC_PresentationContextID context =
        context_for(UID_GETStudyRootQueryRetrieveInformationModel, "retrieval by C-GET");
    DcmDataset keys = keys_of(recording);
    OFList<RetrieveResponse*> responses;
    const OFCondition sent = sendCGETRequest(context, &keys, &responses);
    const Uint16 status = final_status(responses);
    if (is_cancelled(cancel_)) {
      if (isConnected() && !was_cut()) sendCANCELRequest(context);
      throw cancelled(settings());
    }
    if (store_.failure().empty() && sent.bad()) fail("fetching " + which(index, count), sent);
    return outcome(settings(), store_, index, count, status);
  }

  OFCondition handleSTORERequest(const T_ASC_PresentationContextID, DcmDataset* incoming,
                                 OFBool& go_on, Uint16& status) override {
    std::unique_ptr<DcmDataset> data(incoming);
    const bool stop = is_cancelled(cancel_);
    status = stop || data == nullptr ? STATUS_STORE_Refused_OutOfResources : store_.store(*data);
    go_on = status == STATUS_Success;
    return EC_Normal;
  }

 private:
  recording_store& store_;
  const cancel_flag* cancel_;
};

// C-MOVE: the archive sends the recordings to our storage service on move_port, which listens
// only while the move runs.
class mover : public archive_scu {
 public:
  mover(const archive_settings& archive, recording_store& store, const cancel_flag* cancel)
      : archive_scu(archive), store_(store), cancel_(cancel) {
    addPresentationContext(UID_MOVEStudyRootQueryRetrieveInformationModel,
                           proposed_transfer_syntaxes());
  }

  std::string fetch(const archived_recording& recording, std::size_t index, std::size_t count) {
    context_ = context_for(UID_MOVEStudyRootQueryRetrieveInformationModel, "retrieval by C-MOVE");
    DcmDataset keys = keys_of(recording);
    OFList<RetrieveResponse*> responses;
    std::string received_failure;
    OFCondition sent;
    if (!receiver_) receiver_.emplace(settings(), store_);
    receiver_->expect();
    sent = sendMOVERequest(context_, settings().calling_ae.c_str(), &keys, &responses);
    received_failure = receiver_->finish(is_cancelled(cancel_));
    const Uint16 status = final_status(responses);
    if (is_cancelled(cancel_)) throw cancelled(settings());
    if (store_.failure().empty() && sent.bad()) fail("fetching " + which(index, count), sent);
    if (!store_.received(index) && store_.failure().empty() && received_failure.empty() &&
        (status == 0xA801 || (status & 0xF000) == 0xC000))
      throw archive_error(refused_move(settings(), index, count, status));
    return outcome(settings(), store_, index, count, status, received_failure);
  }

  OFCondition handleMOVEResponse(const T_ASC_PresentationContextID context,
                                 RetrieveResponse* response, OFBool& wait_on) override {
    const OFCondition handled = archive_scu::handleMOVEResponse(context, response, wait_on);
    if (wait_on && is_cancelled(cancel_)) {
      sendCANCELRequest(context_);
      wait_on = OFFalse;
    }
    return handled;
  }

 private:
  recording_store& store_;
  const cancel_flag* cancel_;
  T_ASC_PresentationContextID context_ = 0;
  std::optional<move_receiver> receiver_;  // from the first recording to the end of the fetch
};

template <typename fetcher>
void fetch_each(const archive_settings& archive, recording_store& store,
                const std::vector<archived_recording>& recordings,
                const std::vector<std::size_t>& wanted, std::vector<std::string>& paths,
                const fetch_progress& progress, const cancel_flag* cancel) {
  fetcher scu(archive, store, cancel);
  cancel_watch watch(cancel, scu);
  try {
    scu.open();
    for (const std::size_t index : wanted) {
      if (is_cancelled(cancel)) throw cancelled(archive);
      paths[index] = scu.fetch(recordings[index], index, recordings.size());
      if (progress) progress(index, paths[index]);
    }
    scu.close();
  } catch (const archive_error&) {
    if (is_cancelled(cancel)) throw cancelled(archive);
    throw;
  }
}

}  // namespace

std::vector<std::string> fetch_recordings(const archive_settings& archive,
                                          std::vector<archived_recording>& recordings,
                                          const std::string& folder, const fetch_progress& progress,
                                          const cancel_flag* cancel) {
  recording_store store(archive, folder, recordings);
  std::vector<std::string> paths(recordings.size());
  std::vector<std::size_t> wanted;
  for (std::size_t index = 0; index < recordings.size(); ++index) {
    paths[index] = store.already_there(index);
    if (paths[index].empty())
      wanted.push_back(index);
    else if (recordings[index].recording_start.empty())
      recordings[index].recording_start = read_recording_identity(paths[index]).recording_start;
  }
  if (wanted.empty()) return paths;
  if (archive.retrieve == retrieve_method::get)
    fetch_each<getter>(archive, store, recordings, wanted, paths, progress, cancel);
  else
    fetch_each<mover>(archive, store, recordings, wanted, paths, progress, cancel);
  return paths;
}

}  // namespace motion
