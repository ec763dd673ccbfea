// A DICOM archive of the tests' own, for the archive client's failures that a real archive does
// not produce on demand:
//
//   fake_archive --port N --aet AE --mode MODE [--patient ID] [--move-port N] [--find-log F]
//                [--file F...]
//
// It prints "listening" once it accepts connections and serves until it is killed. MODE is one of
//   wrong-patient  C-FIND (any level) answers one match of another patient (--patient's ID with
//                  "X" appended), its other keys from the first --file; C-GET and C-MOVE send that
//                  file and end with success
//   stall          C-ECHO, and C-FIND matched against the --file(s) as an archive would; C-GET and
//                  C-MOVE send the first file's C-STORE and then answer nothing more
//   wrong-patient-file
//                  C-FIND as in stall; C-GET and C-MOVE send the first file as another patient's
//                  (--patient's ID with "X" appended) and end with success
//   silent         the connection is taken and never answered, not even the association
//   reject-ae      every association is rejected: called AE title not recognised
//   refuse-store   C-ECHO, and C-FIND matched against the --file(s), if any; every C-STORE sent
//                  to it is refused with status 0xA700 (out of resources)
// C-MOVE's C-STORE goes to 127.0.0.1 at --move-port, whatever the destination's AE title; without
// --move-port the destination is unknown (status A801).
// With --find-log F, in any mode, each C-FIND's Query/Retrieve Level is appended to F, a line each,
// as the question arrives: how many questions a client asked, and at which levels.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/dcmnet/scu.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class mode { wrong_patient, wrong_patient_file, stall, silent, reject_ae, refuse_store };

struct options {
  Uint16 port = 0;
  std::string aet;
  mode behaviour = mode::stall;
  std::string patient;
  Uint16 move_port = 0;
  std::vector<std::string> files;
  std::string find_log;
};

const std::map<std::string, mode> mode_names = {{"wrong-patient", mode::wrong_patient},
                                                {"wrong-patient-file", mode::wrong_patient_file},
                                                {"stall", mode::stall},
                                                {"refuse-store", mode::refuse_store},
                                                {"silent", mode::silent},
                                                {"reject-ae", mode::reject_ae}};

const char* const served_classes[] = {UID_VerificationSOPClass,
                                      UID_FINDStudyRootQueryRetrieveInformationModel,
                                      UID_GETStudyRootQueryRetrieveInformationModel,
                                      UID_MOVEStudyRootQueryRetrieveInformationModel,
                                      UID_FINDPatientRootQueryRetrieveInformationModel,
                                      UID_GETPatientRootQueryRetrieveInformationModel,
                                      UID_MOVEPatientRootQueryRetrieveInformationModel,
                                      "1.2.840.10008.5.1.4.1.1.9.1.1",
                                      "1.2.840.10008.5.1.4.1.1.9.1.2",
                                      "1.2.840.10008.5.1.4.1.1.9.1.3",
                                      "1.2.840.10008.5.1.4.1.1.9.2.1",
                                      "1.2.840.10008.5.1.4.1.1.9.3.1",
                                      "1.2.840.10008.5.1.4.1.1.9.4.1",
                                      "1.2.840.10008.5.1.4.1.1.9.4.2",
                                      "1.2.840.10008.5.1.4.1.1.9.5.1",
                                      "1.2.840.10008.5.1.4.1.1.9.6.1",
                                      "1.2.840.10008.5.1.4.1.1.9.6.2",
                                      "1.2.840.10008.5.1.4.1.1.9.7.1",
                                      "1.2.840.10008.5.1.4.1.1.9.7.2",
                                      "1.2.840.10008.5.1.4.1.1.9.7.3",
                                      "1.2.840.10008.5.1.4.1.1.9.7.4",
                                      "1.2.840.10008.5.1.4.1.1.9.8.1",
                                      "1.2.840.10008.5.1.4.1.1.104.1"};

[[noreturn]] void stall_for_ever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// A value as text without its padding.
std::string value_of(DcmItem& item, const DcmTagKey& tag) {
  OFString value;
  item.findAndGetOFStringArray(tag, value);
  const std::string text = value.c_str();
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// DICOM's "*" and "?" wildcards over a whole value.
bool wildcard_match(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*')
    return wildcard_match(pattern + 1, text) || (*text && wildcard_match(pattern, text + 1));
  return *text && (*pattern == '?' || *pattern == *text) && wildcard_match(pattern + 1, text + 1);
}

// Whether a stored value answers one query key: empty matches all, a list (\) any of its values,
// wildcards, a range (from-to, either end open) of dates or times, else the same value.
bool key_matches(const std::string& wanted, const std::string& value, bool ranged) {
  if (wanted.empty()) return true;
  if (const auto bar = wanted.find('\\'); bar != std::string::npos)
    return key_matches(wanted.substr(0, bar), value, ranged) ||
           key_matches(wanted.substr(bar + 1), value, ranged);
  if (wanted.find_first_of("*?") != std::string::npos)
    return wildcard_match(wanted.c_str(), value.c_str());
  if (const auto dash = wanted.find('-'); ranged && dash != std::string::npos) {
    const std::string from = wanted.substr(0, dash), to = wanted.substr(dash + 1);
    return (from.empty() || value >= from) && (to.empty() || value.substr(0, to.size()) <= to);
  }
  return wanted == value;
}

// The attribute that makes one answer at a query level (one answer per study, per series, ...).
DcmTagKey level_key(const std::string& level) {
  if (level == "PATIENT") return DCM_PatientID;
  if (level == "STUDY") return DCM_StudyInstanceUID;
  if (level == "SERIES") return DCM_SeriesInstanceUID;
  return DCM_SOPInstanceUID;
}

class fake_archive : public DcmSCP {
 public:
  explicit fake_archive(options given) : settings_(std::move(given)) {}

  // Reads the --file(s) and sets the port, AE title and what is negotiated.
  bool prepare() {
    for (const auto& path : settings_.files) {
      auto file = std::make_unique<DcmFileFormat>();
      if (file->loadFile(path.c_str()).bad()) {
        std::cerr << "fake_archive: cannot read " << path << "\n";
        return false;
      }
      records_.push_back(std::move(file));
    }
    DcmSCPConfig& config = getConfig();
    config.setPort(settings_.port);
    config.setAETitle(settings_.aet.c_str());
    config.setHostLookupEnabled(OFFalse);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    for (const char* sop_class : served_classes)
      if (addPresentationContext(sop_class, syntaxes, ASC_SC_ROLE_SCUSCP).bad()) return false;
    return true;
  }

 protected:
  // Only its own AE title is called, and in reject-ae mode not even that.
  OFBool checkCalledAETitleAccepted(const OFString& called) override {
    return settings_.behaviour != mode::reject_ae && called == settings_.aet.c_str();
  }

  // Notes which context each class was proposed in, for the C-STORE of a C-GET; in silent mode
  // never answers the association.
  void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& action) override {
    if (settings_.behaviour == mode::silent) stall_for_ever();
    proposed_.clear();
    LST_HEAD* contexts = params.DULparams.requestedPresentationContext;
    auto* pc = static_cast<DUL_PRESENTATIONCONTEXT*>(LST_Head(&contexts));
    LST_Position(&contexts, pc);
    for (; pc; pc = static_cast<DUL_PRESENTATIONCONTEXT*>(LST_Next(&contexts)))
      proposed_.emplace(pc->abstractSyntax, pc->presentationContextID);
    DcmSCP::notifyAssociationRequest(params, action);
  }

  // C-FIND, C-GET and C-MOVE as the mode says; C-ECHO and the rest as DcmSCP answers them.
  OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                    const DcmPresentationContextInfo& info) override {
    const auto id = info.presentationContextID;
    switch (message->CommandField) {
      case DIMSE_C_FIND_RQ:
        return answer_find(message->msg.CFindRQ, id);
      case DIMSE_C_GET_RQ:
        return answer_get(message->msg.CGetRQ, id);
      case DIMSE_C_MOVE_RQ:
        return answer_move(message->msg.CMoveRQ, id);
      case DIMSE_C_STORE_RQ:
        return answer_store(message->msg.CStoreRQ, id);
      default:
        return DcmSCP::handleIncomingCommand(message, info);
    }
  }

 private:
  // The records a query matches, one per answer at its level.
  std::vector<DcmDataset*> matches(DcmDataset& query) {
    std::vector<DcmDataset*> found;
    std::set<std::string> answered;
    const DcmTagKey key = level_key(value_of(query, DCM_QueryRetrieveLevel));
    for (auto& record : records_) {
      DcmDataset& data = *record->getDataset();
      bool all = true;
      for (unsigned long i = 0; all && i < query.card(); ++i) {
        const DcmTagKey tag = query.getElement(i)->getTag();
        if (tag == DCM_QueryRetrieveLevel || tag == DCM_SpecificCharacterSet) continue;
        const DcmEVR vr = DcmTag(tag).getEVR();
        all = key_matches(value_of(query, tag), value_of(data, tag),
                          vr == EVR_DA || vr == EVR_TM || vr == EVR_DT);
      }
      if (all && answered.insert(value_of(data, key)).second) found.push_back(&data);
    }
    return found;
  }

  // The answer for one record: each key the query asked for, with the record's value.
  static std::unique_ptr<DcmDataset> answer_for(DcmDataset& query, DcmDataset& record) {
    auto answer = std::make_unique<DcmDataset>();
    for (unsigned long i = 0; i < query.card(); ++i) {
      const DcmTagKey tag = query.getElement(i)->getTag();
      answer->putAndInsertOFStringArray(
          tag, value_of(tag == DCM_QueryRetrieveLevel ? query : record, tag).c_str());
    }
    const std::string characters = value_of(record, DCM_SpecificCharacterSet);
    if (!characters.empty())
      answer->putAndInsertString(DCM_SpecificCharacterSet, characters.c_str());
    return answer;
  }

  // C-FIND: the matching records (in wrong-patient mode, the first file as another patient's).
  OFCondition answer_find(T_DIMSE_C_FindRQ& request, T_ASC_PresentationContextID id) {
    DcmDataset* query = nullptr;
    OFCondition status = receiveFINDRequest(request, id, query);
    if (status.bad()) return status;
    std::unique_ptr<DcmDataset> owned(query);
    log_question(*query);
    std::vector<DcmDataset*> found;
    if (settings_.behaviour == mode::wrong_patient)
      found.push_back(records_.front()->getDataset());
    else if (records_.empty())
      found.clear();
    else
      found = matches(*query);
    for (DcmDataset* record : found) {
      auto answer = answer_for(*query, *record);
      if (settings_.behaviour == mode::wrong_patient)
        answer->putAndInsertString(DCM_PatientID, (settings_.patient + "X").c_str());
      status = sendFINDResponse(id, request.MessageID, request.AffectedSOPClassUID, answer.get(),
                                STATUS_FIND_Pending_MatchesAreContinuing);
      if (status.bad()) return status;
    }
    return sendFINDResponse(id, request.MessageID, request.AffectedSOPClassUID, nullptr,
                            STATUS_Success);
  }

  // The question's level on a line of --find-log, written at once: the test reads it while the
  // archive still runs.
  void log_question(DcmDataset& query) {
    if (settings_.find_log.empty()) return;
    std::ofstream log(settings_.find_log, std::ios::app);
    log << value_of(query, DCM_QueryRetrieveLevel) << "\n";
  }

  // C-STORE: in refuse-store mode refused, else taken and forgotten.
  OFCondition answer_store(T_DIMSE_C_StoreRQ& request, T_ASC_PresentationContextID id) {
    DcmDataset* data = nullptr;
    const OFCondition status = receiveSTORERequest(request, id, data);
    std::unique_ptr<DcmDataset> owned(data);
    if (status.bad()) return status;
    return sendSTOREResponse(
        id, request.MessageID, request.AffectedSOPClassUID, request.AffectedSOPInstanceUID,
        settings_.behaviour == mode::refuse_store ? STATUS_STORE_Refused_OutOfResources
                                                  : STATUS_Success);
  }

  // What a C-GET or C-MOVE sends: the first file, in wrong-patient-file mode as another
  // patient's.
  DcmDataset& sent_data() {
    if (!sent_) {
      sent_ = std::make_unique<DcmDataset>(*records_.front()->getDataset());
      if (settings_.behaviour == mode::wrong_patient_file)
        sent_->putAndInsertString(DCM_PatientID, (settings_.patient + "X").c_str());
    }
    return *sent_;
  }

  // C-GET: the first file sent on this association; in stall mode nothing follows.
  OFCondition answer_get(T_DIMSE_C_GetRQ& request, T_ASC_PresentationContextID id) {
    DcmDataset* identifier = nullptr;
    OFCondition status = receiveDIMSEDataset(&id, &identifier);
    delete identifier;
    if (status.bad()) return status;
    status = send_first_file();
    if (status.bad())
      std::cerr << "fake_archive: C-STORE of the C-GET failed: " << status.text() << "\n";
    if (settings_.behaviour == mode::stall) stall_for_ever();
    T_DIMSE_Message answer{};
    answer.CommandField = DIMSE_C_GET_RSP;
    T_DIMSE_C_GetRSP& done = answer.msg.CGetRSP;
    done.MessageIDBeingRespondedTo = request.MessageID;
    OFStandard::strlcpy(done.AffectedSOPClassUID, request.AffectedSOPClassUID,
                        sizeof done.AffectedSOPClassUID);
    done.DataSetType = DIMSE_DATASET_NULL;
    done.DimseStatus = status.good() ? STATUS_Success : STATUS_GET_Failed_UnableToProcess;
    done.NumberOfRemainingSubOperations = 0;
    done.NumberOfCompletedSubOperations = status.good() ? 1 : 0;
    done.NumberOfFailedSubOperations = status.good() ? 0 : 1;
    done.NumberOfWarningSubOperations = 0;
    done.opts = O_GET_AFFECTEDSOPCLASSUID | O_GET_NUMBEROFREMAININGSUBOPERATIONS |
                O_GET_NUMBEROFCOMPLETEDSUBOPERATIONS | O_GET_NUMBEROFFAILEDSUBOPERATIONS |
                O_GET_NUMBEROFWARNINGSUBOPERATIONS;
    return sendDIMSEMessage(id, &answer, nullptr);
  }

  // The C-STORE of a C-GET: the first file, in the context its class was proposed in, and the
  // peer's answer to it.
  OFCondition send_first_file() {
    DcmDataset& data = sent_data();
    const std::string sop_class = value_of(data, DCM_SOPClassUID);
    const auto context = proposed_.find(sop_class);
    if (context == proposed_.end()) return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    T_DIMSE_Message store{};
    store.CommandField = DIMSE_C_STORE_RQ;
    T_DIMSE_C_StoreRQ& rq = store.msg.CStoreRQ;
    rq.MessageID = next_message_id_++;
    OFStandard::strlcpy(rq.AffectedSOPClassUID, sop_class.c_str(), sizeof rq.AffectedSOPClassUID);
    OFStandard::strlcpy(rq.AffectedSOPInstanceUID, value_of(data, DCM_SOPInstanceUID).c_str(),
                        sizeof rq.AffectedSOPInstanceUID);
    rq.DataSetType = DIMSE_DATASET_PRESENT;
    rq.Priority = DIMSE_PRIORITY_MEDIUM;
    T_ASC_PresentationContextID id = context->second;
    OFCondition status = sendDIMSEMessage(id, &store, &data);
    if (status.bad() || settings_.behaviour == mode::stall) return status;
    T_DIMSE_Message response{};
    DcmDataset* detail = nullptr;
    status = receiveDIMSECommand(&id, &response, &detail, nullptr, 30);
    delete detail;
    if (status.good() && (response.CommandField != DIMSE_C_STORE_RSP ||
                          response.msg.CStoreRSP.DimseStatus != STATUS_Success))
      return DIMSE_BADMESSAGE;
    return status;
  }

  // C-MOVE: the first file stored into 127.0.0.1:--move-port; in stall mode nothing follows.
  OFCondition answer_move(T_DIMSE_C_MoveRQ& request, T_ASC_PresentationContextID id) {
    DcmDataset* identifier = nullptr;
    OFString destination;
    OFCondition status = receiveMOVERequest(request, id, identifier, destination);
    delete identifier;
    if (status.bad()) return status;
    if (settings_.move_port == 0)
      return sendMOVEResponse(id, request.MessageID, request.AffectedSOPClassUID, nullptr,
                              STATUS_MOVE_Failed_MoveDestinationUnknown);
    const bool stored = store_to(destination.c_str());
    return sendMOVEResponse(id, request.MessageID, request.AffectedSOPClassUID, nullptr,
                            stored ? STATUS_Success : STATUS_MOVE_Failed_UnableToProcess, nullptr,
                            0, stored ? 1 : 0, stored ? 0 : 1, 0);
  }

  // The C-STORE of a C-MOVE, on an association of its own to the destination.
  bool store_to(const std::string& destination) {
    DcmDataset& data = sent_data();
    const std::string sop_class = value_of(data, DCM_SOPClassUID);
    DcmSCU scu;
    scu.setAETitle(settings_.aet.c_str());
    scu.setPeerAETitle(destination.c_str());
    scu.setPeerHostName("127.0.0.1");
    scu.setPeerPort(settings_.move_port);
    scu.setACSETimeout(10);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(sop_class.c_str(), syntaxes);
    if (scu.initNetwork().bad() || scu.negotiateAssociation().bad()) return false;
    Uint16 answer = 0;
    const OFCondition status =
        scu.sendSTORERequest(scu.findPresentationContextID(sop_class.c_str(), ""), "", &data,
                             answer, getPeerAETitle(), 1);
    if (settings_.behaviour == mode::stall) stall_for_ever();
    scu.releaseAssociation();
    return status.good() && answer == STATUS_Success;
  }

  options settings_;
  std::vector<std::unique_ptr<DcmFileFormat>> records_;
  std::unique_ptr<DcmDataset> sent_;
  std::multimap<std::string, T_ASC_PresentationContextID> proposed_;
  Uint16 next_message_id_ = 1;
};

std::optional<Uint16> port_of(const std::string& text) {
  try {
    std::size_t end = 0;
    const unsigned long port = std::stoul(text, &end);
    if (end == text.size() && port >= 1 && port <= 65535) return static_cast<Uint16>(port);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The command line read into options; a message on the error stream and nothing when it is wrong.
std::optional<options> read_options(int argc, char* argv[]) {
  options given;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--file") {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
        given.files.push_back(argv[++i]);
    } else if (!has_value) {
      std::cerr << "fake_archive: " << option << " needs a value\n";
      return std::nullopt;
    } else if (option == "--port" || option == "--move-port") {
      const auto port = port_of(argv[++i]);
      if (!port) return std::cerr << "fake_archive: bad " << option << "\n", std::nullopt;
      (option == "--port" ? given.port : given.move_port) = *port;
    } else if (option == "--aet") {
      given.aet = argv[++i];
    } else if (option == "--patient") {
      given.patient = argv[++i];
    } else if (option == "--find-log") {
      given.find_log = argv[++i];
    } else if (option == "--mode" && mode_names.count(argv[i + 1])) {
      given.behaviour = mode_names.at(argv[++i]);
    } else {
      std::cerr << "fake_archive: unknown option or mode " << option << " " << argv[i + 1] << "\n";
      return std::nullopt;
    }
  }
  return given;
}

// Whether the options are enough for the mode.
bool complete(const options& given) {
  const bool other_patient =
      given.behaviour == mode::wrong_patient || given.behaviour == mode::wrong_patient_file;
  const bool sends = other_patient || given.behaviour == mode::stall;
  if (given.port != 0 && !given.aet.empty() && (!sends || !given.files.empty()) &&
      (!other_patient || !given.patient.empty()))
    return true;
  std::cerr << "usage: fake_archive --port N --aet AE --mode wrong-patient|wrong-patient-file|"
               "stall|silent|reject-ae|refuse-store [--patient ID] [--move-port N] [--find-log F] "
               "[--file F...]\n"
               "(wrong-patient and wrong-patient-file need --patient and --file, stall needs "
               "--file)\n";
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  const auto given = read_options(argc, argv);
  if (!given || !complete(*given)) return 2;
  OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
  fake_archive archive(*given);
  if (!archive.prepare()) return 1;
  const OFCondition listening = archive.openListenPort();
  if (listening.bad()) {
    std::cerr << "fake_archive: cannot listen on port " << given->port << ": " << listening.text()
              << "\n";
    return 1;
  }
  std::cout << "listening" << std::endl;
  archive.acceptAssociations();
  return 0;
}
