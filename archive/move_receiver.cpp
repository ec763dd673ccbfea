/*
 * Runs a storage service that takes recordings sent by an archive and hands each data set to a
 * recording_store. The constructor opens the port; expect() starts a thread running listen(),
 * which passes an association from the archive to take() and on to serve(), one C-STORE at a time.
 * finish() waits for that association to end, joins the thread and returns the first failure
 * noted. The owner's thread and the listening one meet in stop_, serving_, served_, failure_ and
 * watch_.
 */
#include "archive/move_receiver.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>

#include <chrono>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "archive/archive_scu.h"

namespace motion {
namespace {

// The archive host's addresses, as numbers.
std::vector<std::string> addresses_of(const std::string& host) {
  // Stays empty when the name cannot be resolved, and from_the_archive() then matches no peer. The
  // SOCK_STREAM hint keeps an address from being listed once per socket type.
  std::vector<std::string> addresses;
  addrinfo* found = nullptr;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(at->ai_addr, static_cast<socklen_t>(at->ai_addrlen), text, sizeof text, nullptr,
                    0, NI_NUMERICHOST) == 0)
      addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

void refuse_association(T_ASC_Association* association, T_ASC_RejectParametersReason reason) {
  T_ASC_RejectParameters rejection = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, reason};
  ASC_rejectAssociation(association, &rejection);
}

// Whether something listens on `port` already: on a machine many people use at once (a terminal
// server), most often another fetch by C-MOVE, whose storage service holds the port for as long
// as its move runs. Asked only after the port could not be listened on, to say why.
bool port_taken(int port) {
  const auto probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe == DCMNET_INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<unsigned short>(port));
  // The error is read before the probe is closed, since closing may overwrite it. Only an address
  // in use counts: where port 104 needs privileges, bind fails with EACCES, the result is false
  // and the constructor reports DCMTK's text.
  const bool bound = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
#ifdef _WIN32
  const bool taken = !bound && WSAGetLastError() == WSAEADDRINUSE;
  closesocket(probe);
#else
  const bool taken = !bound && errno == EADDRINUSE;
  close(probe);
#endif
  return taken;
}

}  // namespace

move_receiver::move_receiver(const archive_settings& archive, recording_store& store)
    : archive_(archive), store_(store) {
  silence_dcmtk_logging();
  dcmDisableGethostbyaddr.set(OFTrue);  // the peer's address as a number, to compare
  const OFCondition opened =
      ASC_initializeNetwork(NET_ACCEPTOR, archive.move_port, archive.timeout_seconds, &network_);
  if (opened.bad() && port_taken(archive.move_port))
    throw archive_error(archive_label(archive) +
                        ": another fetch from this machine is receiving "
                        "on port " +
                        std::to_string(archive.move_port) +
                        " (move_port), or "
                        "another program listens there: wait until that fetch has ended and try "
                        "again, or fetch by C-GET (retrieve = get in [" +
                        archive.name + "] of " + archive.source_file + ")");
  if (opened.bad())
    throw archive_error(archive.source_file + ": [" + archive.name + "] move_port: port " +
                        std::to_string(archive.move_port) +
                        " cannot be listened on: " + opened.text());
  // A constructor that throws gets no destructor call, so the open port has to be given back here.
  try {
    use_layer();
  } catch (...) {
    ASC_dropNetwork(&network_);
    throw;
  }
}

// An earlier thread must have been joined by finish() first: assigning to a joinable std::thread
// ends the program. The flags are reset before the thread starts, as listen() leaves its loop at
// once if either is still set.
void move_receiver::expect() {
  stop_ = false;
  served_ = false;
  failure_.clear();
  thread_ = std::thread([this] { listen(); });
}

// Plain TCP tuned for DIMSE, or TLS with our certificate, the archive's verified against ca_file.
void move_receiver::use_layer() {
  if (archive_.tls) {
    tls_ = std::make_unique<tls_layer>(NET_ACCEPTOR, archive_.timeout_seconds, watch_);
    set_up_tls(*tls_, archive_);
    if (ASC_setTransportLayer(network_, tls_.get(), 0).bad())
      throw archive_error(archive_label(archive_) + ": our storage service cannot use TLS");
  } else {
    plain_ = std::make_unique<plain_layer>(watch_);
    if (ASC_setTransportLayer(network_, plain_.get(), 0).bad())
      throw archive_error(archive_label(archive_) + ": our storage service cannot be set up");
  }
}

// The thread works on network_, so it is stopped and joined before the network is dropped. The
// network only borrows the layers (the 0 given to ASC_setTransportLayer); as members they are
// destroyed after this body and so outlive it.
move_receiver::~move_receiver() {
  stop_ = true;
  watch_.cut();
  if (thread_.joinable()) thread_.join();
  ASC_dropNetwork(&network_);
}

void move_receiver::note(const std::string& what) {
  if (failure_.empty()) failure_ = what;
}

// Takes the first association that comes from the archive to our AE title; others are refused.
void move_receiver::listen() {
  while (!stop_ && !served_) {
    T_ASC_Association* association = nullptr;
    // Waits about a second at most for a connection, so that stop_ is looked at again while nobody
    // connects.
    const OFCondition received =
        ASC_receiveAssociation(network_, &association, ASC_DEFAULTMAXPDU, nullptr, nullptr,
                               archive_.tls ? OFTrue : OFFalse, DUL_NOBLOCK, 1);
    // Called whatever the outcome: the timer started by createConnection() would otherwise cut the
    // socket while recordings are still arriving.
    if (tls_) tls_->handshake_done();
    if (received.good()) {
      if (from_the_archive(association))
        take(association);
      else
        refuse_association(association, ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED);
    }
    if (association != nullptr) {
      ASC_dropSCPAssociation(association);
      ASC_destroyAssociation(&association);
    }
  }
}

bool move_receiver::from_the_archive(T_ASC_Association* association) const {
  const std::string called = association->params->DULparams.calledAPTitle;
  if (called != archive_.calling_ae) return false;
  const std::string peer = association->params->DULparams.callingPresentationAddress;
  // The peer's address may be followed by a port, hence the second test. Its colon matters:
  // without it an address ending in .1 would also accept a peer ending in .12.
  for (const std::string& address : addresses_of(archive_.host))
    if (peer == address || peer.starts_with(address + ":")) return true;
  return false;
}

void move_receiver::take(T_ASC_Association* association) {
  std::vector<const char*> classes;
  for (const std::string& uid : waveform_storage_classes()) classes.push_back(uid.c_str());
  const char* syntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                            UID_LittleEndianImplicitTransferSyntax,
                            UID_DeflatedExplicitVRLittleEndianTransferSyntax};
  ASC_acceptContextsWithPreferredTransferSyntaxes(association->params, classes.data(),
                                                  static_cast<int>(classes.size()), syntaxes, 3);
  // On failure served_ stays false, so listen() goes on to wait for another association.
  if (ASC_acknowledgeAssociation(association).bad()) return;
  serving_ = true;
  serve(association);
  {
    // Changed under the lock finish() waits with, so that the change cannot fall between its test
    // and its sleep and lose the wake-up.
    std::lock_guard lock(ended_lock_);
    serving_ = false;
    served_ = true;
  }
  ended_.notify_all();
}

void move_receiver::serve(T_ASC_Association* association) {
  while (take_one_recording(association)) {
  }
}

// One C-STORE: the data set to the store, its status back. False when the association has ended.
bool move_receiver::take_one_recording(T_ASC_Association* association) {
  T_ASC_PresentationContextID context = 0;
  T_DIMSE_Message message{};
  // Waited for a second at a time, so that a receiver told to stop does not wait on.
  OFCondition got = DIMSE_NODATAAVAILABLE;
  // With timeout_seconds at 30 this makes up to 30 waits of one second; any other result, or
  // stop_, ends the loop sooner.
  for (int waited = 0; got == DIMSE_NODATAAVAILABLE && waited < archive_.timeout_seconds && !stop_;
       ++waited)
    got = DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, 1, &context, &message, nullptr);
  if (got == DIMSE_NODATAAVAILABLE && stop_) {
    watch_.stop_reading();
    ASC_abortAssociation(association);
    return false;
  }
  if (got == DUL_PEERREQUESTEDRELEASE) {
    ASC_acknowledgeRelease(association);
    return false;
  }
  const std::string label = archive_label(archive_);
  if (got.bad() || message.CommandField != DIMSE_C_STORE_RQ) {
    note(label + (got == DIMSE_NODATAAVAILABLE
                      ? " stopped sending for " + std::to_string(archive_.timeout_seconds) +
                            " seconds while sending a recording"
                      : " broke off sending the recordings"));
    watch_.stop_reading();
    ASC_abortAssociation(association);
    return false;
  }
  const T_DIMSE_C_StoreRQ request = message.msg.CStoreRQ;
  DcmDataset* received = nullptr;
  got = DIMSE_receiveDataSetInMemory(association, DIMSE_NONBLOCKING, archive_.timeout_seconds,
                                     &context, &received, nullptr, nullptr);
  // DCMTK allocates the data set because received starts as null, and it is ours to free: the
  // unique_ptr does so on every way out.
  std::unique_ptr<DcmDataset> data(received);
  if (got.bad() || data == nullptr) {
    note(label + " stopped sending a recording before its end");
    watch_.stop_reading();
    ASC_abortAssociation(association);
    return false;
  }
  T_DIMSE_C_StoreRSP response{};
  response.MessageIDBeingRespondedTo = request.MessageID;
  // Once stopped, the data set is refused without reaching the store, but the archive still gets
  // an answer to its message.
  response.DimseStatus = stop_ ? STATUS_STORE_Refused_OutOfResources : store_.store(*data);
  response.DataSetType = DIMSE_DATASET_NULL;
  OFStandard::strlcpy(response.AffectedSOPClassUID, request.AffectedSOPClassUID,
                      sizeof response.AffectedSOPClassUID);
  OFStandard::strlcpy(response.AffectedSOPInstanceUID, request.AffectedSOPInstanceUID,
                      sizeof response.AffectedSOPInstanceUID);
  // Tells DCMTK that the two optional UIDs are filled in; without these flags it would leave them
  // out of the answer.
  response.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
  return DIMSE_sendStoreResponse(association, context, &request, &response, nullptr).good();
}

std::string move_receiver::finish(bool cancelled) {
  // Woken as soon as the association ends: over TLS the archive's release often comes after
  // its last answer, and each recording of a move would otherwise wait for the next look.
  if (!cancelled) {
    // Goes on at once when no association is being served, otherwise after timeout_seconds at the
    // latest.
    std::unique_lock lock(ended_lock_);
    ended_.wait_for(lock, std::chrono::seconds(archive_.timeout_seconds),
                    [this] { return !serving_; });
  }
  stop_ = true;
  if (cancelled) watch_.cut();
  // The listening thread writes failure_ without a lock, so it may be read only after this join.
  if (thread_.joinable()) thread_.join();
  return failure_;
}

}  // namespace motion
