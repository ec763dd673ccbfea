#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <memory>

#include "archive/archive_client.h"
#include "archive/archive_scu.h"
#include "archive/move_receiver.h"
#include "archive/recording_store.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

bool is_cancelled(const cancel_flag* cancel) { return cancel != nullptr && cancel->load(); }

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

// A retrieval's outcome for one recording: a refusal the store noted, a failed exchange, a
// status that is no success, or a recording that did not come; else its path.
std::string outcome(const archive_settings& archive, recording_store& store, std::size_t index,
                    Uint16 status, const std::string& also_failed = {}) {
  if (const std::string failure = store.failure(); !failure.empty()) throw archive_error(failure);
  if (!also_failed.empty()) throw archive_error(also_failed);
  const std::string path = store.path_of(index);
  if (path.empty())
    throw archive_error(archive_label(archive) + " did not send recording " +
                        std::to_string(index + 1) + " (status " + status_in_words(status) + ")");
  return path;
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

  std::string get(const archived_recording& recording, std::size_t index) {
    const T_ASC_PresentationContextID context =
        context_for(UID_GETStudyRootQueryRetrieveInformationModel, "retrieval by C-GET");
    DcmDataset keys = keys_of(recording);
    OFList<RetrieveResponse*> responses;
    const OFCondition sent = sendCGETRequest(context, &keys, &responses);
    const Uint16 status = final_status(responses);
    if (cancelled_) {
      sendCANCELRequest(context);
      throw archive_error("the fetch from " + archive_label(settings()) + " was cancelled");
    }
    if (store_.failure().empty() && sent.bad()) fail("sending a recording", sent);
    return outcome(settings(), store_, index, status);
  }

  OFCondition handleSTORERequest(const T_ASC_PresentationContextID, DcmDataset* incoming,
                                 OFBool& go_on, Uint16& status) override {
    std::unique_ptr<DcmDataset> data(incoming);
    cancelled_ = is_cancelled(cancel_);
    status = cancelled_ || data == nullptr ? STATUS_STORE_Refused_OutOfResources : store_.store(*data);
    go_on = status == STATUS_Success;
    return EC_Normal;
  }

 private:
  recording_store& store_;
  const cancel_flag* cancel_;
  bool cancelled_ = false;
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

  std::string move(const archived_recording& recording, std::size_t index) {
    const T_ASC_PresentationContextID context =
        context_for(UID_MOVEStudyRootQueryRetrieveInformationModel, "retrieval by C-MOVE");
    context_ = context;
    DcmDataset keys = keys_of(recording);
    OFList<RetrieveResponse*> responses;
    std::string received_failure;
    OFCondition sent;
    {
      move_receiver receiver(settings(), store_);
      sent = sendMOVERequest(context, settings().calling_ae.c_str(), &keys, &responses);
      received_failure = receiver.finish();
    }
    const Uint16 status = final_status(responses);
    if (is_cancelled(cancel_))
      throw archive_error("the fetch from " + archive_label(settings()) + " was cancelled");
    if (store_.failure().empty() && sent.bad()) fail("sending a recording", sent);
    if (status == 0xA801)
      throw archive_error(archive_label(settings()) + " does not know our AE title \"" +
                          settings().calling_ae + "\" as a move destination (status " +
                          status_in_words(status) + ")");
    return outcome(settings(), store_, index, status, received_failure);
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
};

template <typename fetcher, typename fetch_one>
void fetch_each(const archive_settings& archive, recording_store& store,
                const std::vector<archived_recording>& recordings,
                const std::vector<std::size_t>& wanted, std::vector<std::string>& paths,
                const fetch_progress& progress, const cancel_flag* cancel, fetch_one one) {
  fetcher scu(archive, store, cancel);
  scu.open();
  for (const std::size_t index : wanted) {
    if (is_cancelled(cancel))
      throw archive_error("the fetch from " + archive_label(archive) + " was cancelled");
    paths[index] = one(scu, recordings[index], index);
    if (progress) progress(index, paths[index]);
  }
  scu.close();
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
    fetch_each<getter>(archive, store, recordings, wanted, paths, progress, cancel,
                       [](getter& scu, const archived_recording& r, std::size_t i) { return scu.get(r, i); });
  else
    fetch_each<mover>(archive, store, recordings, wanted, paths, progress, cancel,
                      [](mover& scu, const archived_recording& r, std::size_t i) { return scu.move(r, i); });
  return paths;
}

}  // namespace motion
