/*
 * Sets up, secures and ends one association with an archive, and turns what goes wrong on it into
 * archive_error texts for the user. Presentation contexts are added first; open() then sets up the
 * network, puts a TLS or a plain layer under it, both tied to the same watch_, and negotiates.
 * After that context_for() finds an accepted context, and the association ends in close(), or in
 * fail() when a request broke. The certificate check leaves its verdict in two thread-local
 * variables that open() resets and the failure texts read, so a handshake and the wording of its
 * failure belong on one thread.
 */
#include "archive/archive_scu.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmtls/tlslayer.h>
#include <dcmtk/oflog/oflog.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "archive/connection_layer.h"
#include "files/file_path.h"

namespace motion {
namespace {

// The certificate check's first complaint on this thread's last TLS handshake, X509_V_OK if none.
thread_local long verify_failure = X509_V_OK;

// Whether the archive's own certificate was verified on this thread's last TLS handshake: a
// connection it ends after that is ended for what it thinks of us.
thread_local bool archive_certificate_verified = false;

// OpenSSL calls this during chain verification and takes the return value as the verdict; handing
// `accepted` back unchanged means the callback only observes.
int note_verify_failure(int accepted, X509_STORE_CTX* store) {
  // Only the first error is kept, so a later complaint cannot replace the one that tls_failure
  // explains.
  if (!accepted && verify_failure == X509_V_OK) verify_failure = X509_STORE_CTX_get_error(store);
  // Depth 0 is the archive's own certificate; its issuers sit at higher depths and do not set the
  // flag.
  if (accepted && X509_STORE_CTX_get_error_depth(store) == 0) archive_certificate_verified = true;
  return accepted;
}

bool is_ip_address(const std::string& host) {
  return host.find_first_not_of("0123456789.") == std::string::npos ||
         host.find(':') != std::string::npos;
}

// Condition codes are numbered per DCMTK module, so the same number from another module must not
// match.
bool has_code(const OFCondition& condition, unsigned short code) {
  return condition.module() == OFM_dcmnet && condition.code() == code;
}

// Goes from the most certain cause to the least: a recorded verification error, then a connection
// lost after the archive's certificate had passed, then one lost before any verdict.
std::string tls_failure(const archive_settings& archive) {
  const std::string label = archive_label(archive);
  if (verify_failure == X509_V_ERR_CERT_HAS_EXPIRED)
    return label + ": its TLS certificate has expired";
  if (verify_failure == X509_V_ERR_CERT_NOT_YET_VALID)
    return label + ": its TLS certificate is not valid yet";
  if (verify_failure == X509_V_ERR_HOSTNAME_MISMATCH || verify_failure == X509_V_ERR_IP_ADDRESS_MISMATCH)
    return label + ": its TLS certificate is not made out to " + archive.host;
  if (verify_failure != X509_V_OK)
    return label + ": its TLS certificate does not verify against ca_file " + archive.ca_file +
           " (" + X509_verify_cert_error_string(verify_failure) + ")";
  const std::string section = "[" + archive.name + "] of " + archive.source_file;
  // The archive's certificate passed, so the objection is probably to our side; whether we have a
  // certificate configured decides which advice is given.
  if (archive_certificate_verified && archive.certificate_file.empty())
    return label +
           " ended the TLS connection after showing its certificate: it may want a "
           "certificate of ours; set certificate_file and key_file in " +
           section + " to one it trusts";
  if (archive_certificate_verified)
    return label +
           " ended the TLS connection after showing its certificate: it may not trust "
           "ours, certificate_file \"" +
           archive.certificate_file + "\" in " + section;
  return label + " closed the connection during the TLS handshake: it may not speak TLS on port " +
         std::to_string(archive.port) + ", or it refused our certificate";
}

}  // namespace

std::string archive_label(const archive_settings& archive) { return "the archive " + archive.name; }

// The one list behind both directions: C-GET proposes each of these classes, and a search drops
// instances of any other. It is built on first use and lives until the program ends, so the
// reference stays valid.
const std::vector<std::string>& waveform_storage_classes() {
  static const std::vector<std::string> classes = {
      UID_TwelveLeadECGWaveformStorage,        UID_GeneralECGWaveformStorage,
      UID_AmbulatoryECGWaveformStorage,        UID_HemodynamicWaveformStorage,
      UID_CardiacElectrophysiologyWaveformStorage, UID_BasicVoiceAudioWaveformStorage,
      UID_GeneralAudioWaveformStorage,         UID_ArterialPulseWaveformStorage,
      UID_RespiratoryWaveformStorage,          UID_MultichannelRespiratoryWaveformStorage,
      UID_RoutineScalpElectroencephalogramWaveformStorage, UID_ElectromyogramWaveformStorage,
      UID_ElectrooculogramWaveformStorage,     UID_SleepElectroencephalogramWaveformStorage,
      UID_BodyPositionWaveformStorage};
  return classes;
}

bool is_waveform_storage_class(const std::string& sop_class_uid) {
  const auto& classes = waveform_storage_classes();
  return std::find(classes.begin(), classes.end(), sop_class_uid) != classes.end();
}

// An acceptor chooses among the syntaxes proposed for a context, so data sets on the association
// come in one of these three.
OFList<OFString> proposed_transfer_syntaxes() {
  OFList<OFString> syntaxes;
  syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
  syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
  syntaxes.push_back(UID_DeflatedExplicitVRLittleEndianTransferSyntax);
  return syntaxes;
}

// The initializer of a function-local static runs once even when several threads arrive together,
// so every archive_scu can call this. The setting is for the whole process.
void silence_dcmtk_logging() {
  static const bool silenced = [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    return true;
  }();
  (void)silenced;
}

// True only when the certificate was read and its extended key usage rules out a TLS server. A
// file that is missing, empty or not PEM gives false, so refused_move then falls back to its
// general advice.
bool lacks_server_auth(const std::string& certificate_file) {
  std::ifstream in(to_fs_path(certificate_file), std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pem.empty()) return false;
  // The BIO reads from `pem` in place without copying it, so `pem` must outlive the BIO.
  BIO* memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (memory == nullptr) return false;
  X509* certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
  BIO_free(memory);
  if (certificate == nullptr) return false;
  // A certificate without the extended key usage extension is not limited to any purpose, so the
  // extension must be present before its missing server bit means anything.
  const bool limited = (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0 &&
                       (X509_get_extended_key_usage(certificate) & XKU_SSL_SERVER) == 0;
  X509_free(certificate);
  return limited;
}

// Only configures; nothing is sent before open(). The DIMSE timeout takes effect only in
// non-blocking mode, so the two settings belong together: in blocking mode a silent archive would
// be waited for without end.
archive_scu::archive_scu(const archive_settings& archive) : archive_(archive) {
  silence_dcmtk_logging();
  setAETitle(archive.calling_ae.c_str());
  setPeerAETitle(archive.called_ae.c_str());
  setPeerHostName(archive.host.c_str());
  setPeerPort(static_cast<Uint16>(archive.port));
  setConnectionTimeout(archive.timeout_seconds);
  setACSETimeout(static_cast<Uint32>(archive.timeout_seconds));
  setDIMSEBlockingMode(DIMSE_NONBLOCKING);
  setDIMSETimeout(static_cast<Uint32>(archive.timeout_seconds));
}

// Covers an exception thrown between open() and close(): an association still up is aborted rather
// than left to the archive's own timeout.
archive_scu::~archive_scu() {
  if (isConnected()) abort();
}

void archive_scu::abort() {
  watch_.stop_reading();
  abortAssociation();
}

void archive_scu::cut() { watch_.cut(); }

bool archive_scu::was_cut() const { return watch_.was_cut(); }

// Each refusal throws with the settings file, the section and the key at fault, so the first wrong
// setting ends the set-up.
void set_up_tls(tls_layer& layer, const archive_settings& archive) {
  const auto refuse = [&archive](const std::string& what) {
    throw archive_error(archive.source_file + ": [" + archive.name + "] " + what);
  };
  // The profile only selects cipher suites; activateCipherSuites puts the selection into the TLS
  // context, so it has to come second.
  if (layer.setTLSProfile(TSP_Profile_BCP195_ND).bad() || layer.activateCipherSuites().bad())
    refuse("tls: this build's OpenSSL does not offer the BCP 195 cipher suites");
  if (layer.addTrustedCertificateFile(archive.ca_file.c_str(), DCF_Filetype_PEM).bad())
    refuse("ca_file: \"" + archive.ca_file + "\" is not a PEM certificate");
  if (!archive.certificate_file.empty()) {
    if (layer.setPrivateKeyFile(archive.key_file.c_str(), DCF_Filetype_PEM).bad())
      refuse("key_file: \"" + archive.key_file + "\" is not a PEM private key without a password");
    if (layer.setCertificateFile(archive.certificate_file.c_str(), DCF_Filetype_PEM).bad())
      refuse("certificate_file: \"" + archive.certificate_file + "\" is not a PEM certificate");
    if (!layer.checkPrivateKeyMatchesCertificate())
      refuse("key_file: \"" + archive.key_file + "\" is not the key of certificate_file");
  } else if (archive.retrieve == retrieve_method::move) {
    // With C-MOVE the archive connects to us and we are the TLS server, which needs a certificate;
    // with C-GET we are only a client and may go without one.
    refuse("certificate_file: is missing (with tls = yes, retrieve = move needs our certificate "
           "for the storage service the archive sends to)");
  }
  layer.setCertificateVerification(DCV_requireCertificate);
  // Must follow setCertificateVerification, which installs DCMTK's own callback: the last one set
  // wins, and without note_verify_failure the failure texts would have no verdict to go by.
  SSL_CTX_set_verify(layer.getNativeHandle(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                     note_verify_failure);
}

// The archive's certificate is verified against the CA file, with its host name where OpenSSL
// can check it; ours is shown where one is configured. Never a plain connection instead.
void archive_scu::use_tls() {
  tls_ = std::make_unique<tls_layer>(NET_REQUESTOR, archive_.timeout_seconds, watch_);
  set_up_tls(*tls_, archive_);
  // Set on the context, these parameters pass to each connection made from it. A mismatch then
  // fails the verification itself and reaches tls_failure as a host name or IP address mismatch.
  X509_VERIFY_PARAM* check = SSL_CTX_get0_param(tls_->getNativeHandle());
  if (is_ip_address(archive_.host))
    X509_VERIFY_PARAM_set1_ip_asc(check, archive_.host.c_str());
  else
    X509_VERIFY_PARAM_set1_host(check, archive_.host.c_str(), 0);
  // DCMTK gets a bare pointer and does not take ownership, so tls_ has to live as long as the
  // network uses it.
  if (useSecureConnection(tls_.get()).bad())
    throw archive_error(archive_.source_file + ": [" + archive_.name + "] tls: the TLS layer "
                        "cannot be set up");
}

// initNetwork comes first because the transport layer is attached to the network it creates.
void archive_scu::open() {
  if (initNetwork().bad())
    throw archive_error(archive_label(archive_) + ": the network cannot be set up");
  if (archive_.tls) {
    use_tls();
  } else {
    // The plain connection also goes through a layer of our own, so that watch_ governs it as it
    // does a TLS one.
    plain_ = std::make_unique<plain_layer>(watch_);
    if (useSecureConnection(plain_.get()).bad())
      throw archive_error(archive_label(archive_) + ": the network cannot be set up");
  }
  // Both values outlive a connection; a verdict left by an earlier archive on this thread would
  // otherwise be blamed on this one.
  verify_failure = X509_V_OK;
  archive_certificate_verified = false;
  const auto started = std::chrono::steady_clock::now();
  const OFCondition opened = negotiateAssociation();
  if (tls_) tls_->handshake_done();
  // A handshake that runs out of time carries no verdict of its own, so the clock tells it apart:
  // with a timeout of 30 seconds, a failure after 31 is reported as no answer, one after 2 goes to
  // connection_failure.
  if (opened.bad() && archive_.tls && verify_failure == X509_V_OK &&
      std::chrono::steady_clock::now() - started >= std::chrono::seconds(archive_.timeout_seconds))
    throw archive_error(archive_label(archive_) + " at " + archive_.host + ":" +
                        std::to_string(archive_.port) +
                        " accepted the connection but did not answer the TLS handshake within " +
                        std::to_string(archive_.timeout_seconds) + " seconds");
  if (opened.bad()) throw archive_error(connection_failure(opened));
}

// Does nothing when not connected, so it can follow an association that has already ended. A
// release that fails turns into an abort.
void archive_scu::close() {
  if (isConnected() && releaseAssociation().bad()) abort();
}

// The order of the tests matters: a certificate verdict outranks the condition DCMTK reports, and
// the general TLS explanation waits until the causes that apply with or without TLS are ruled out.
std::string archive_scu::connection_failure(const OFCondition& condition) const {
  const std::string label = archive_label(archive_);
  const std::string where = archive_.host + ":" + std::to_string(archive_.port);
  const std::string text = condition.text();
  if (archive_.tls && (verify_failure != X509_V_OK || has_code(condition, DULC_TLSERROR)))
    return tls_failure(archive_);
  if (has_code(condition, DULC_UNKNOWNHOST))
    return label + ": its host " + archive_.host + " is not known";
  if (has_code(condition, DULC_ASSOCIATIONREJECTED))
    return label + " at " + where + " refused the association: it may not accept our AE title \"" +
           archive_.calling_ae + "\", or its own is not \"" + archive_.called_ae + "\"";
  if (has_code(condition, DULC_TCPINITERROR)) {
    // Drops the general prefix up to the first colon and space: "TCP Initialization Error:
    // Connection refused" becomes "Connection refused". A text without one is used whole.
    const auto colon = text.find(": ");
    return label + " cannot be reached at " + where + ": " +
           (colon == std::string::npos ? text : text.substr(colon + 2));
  }
  if (has_code(condition, DULC_READTIMEOUT) || condition == DIMSE_NODATAAVAILABLE)
    return label + " at " + where + " accepted the connection but did not answer within " +
           std::to_string(archive_.timeout_seconds) + " seconds";
  if (archive_.tls) return tls_failure(archive_);
  // Reached only without TLS, where a server that expects a TLS greeting often just hangs up on a
  // plain request.
  if (has_code(condition, DULC_NETWORKCLOSED) || has_code(condition, DULC_PEERABORTEDASSOCIATION) ||
      has_code(condition, DULC_REQUESTASSOCIATIONFAILED))
    return label + " at " + where + " closed the connection without accepting it: it may expect "
           "TLS on port " + std::to_string(archive_.port) + " (tls = yes)";
  return label + " at " + where + ": " + text;
}

// Needs an open association, as the answer depends on what the archive accepted.
T_ASC_PresentationContextID archive_scu::context_for(const std::string& sop_class,
                                                     const std::string& what) {
  const T_ASC_PresentationContextID id = findAnyPresentationContextID(sop_class.c_str(), "");
  // DICOM numbers presentation contexts with odd values from 1 to 255, so 0 can only mean none was
  // accepted. The association is ended before the throw, as it is of no use to the caller.
  if (id == 0) {
    close();
    throw archive_error(archive_label(archive_) + " does not offer " + what);
  }
  return id;
}

// Does not return: callers go on to read statuses and answers right after it, relying on the
// throw. The association is aborted rather than released, since after a broken exchange its state
// is not known.
void archive_scu::fail(const std::string& doing, const OFCondition& condition) {
  const std::string label = archive_label(archive_);
  std::string what;
  if (condition == DIMSE_NODATAAVAILABLE || has_code(condition, DULC_READTIMEOUT))
    what = "it did not answer within " + std::to_string(archive_.timeout_seconds) + " seconds";
  else if (has_code(condition, DULC_PEERABORTEDASSOCIATION) ||
           has_code(condition, DULC_NETWORKCLOSED) || condition == DIMSE_RECEIVEFAILED ||
           condition == DUL_PEERREQUESTEDRELEASE)
    what = "it closed the connection";
  else
    what = condition.text();
  if (isConnected()) abort();
  throw archive_error(label + ": " + what + " while " + doing);
}

}  // namespace motion

namespace motion {

// Exact codes and masked ranges are mixed: 0xA702 masked with 0xFF00 is 0xA700 and gives "0xA702
// (out of resources)". A code that fits nothing stays "failure", as does the 0xFFFF that the
// search and fetch code use for no answer at all.
std::string status_in_words(Uint16 status) {
  // "0x", four digits and the terminating null take 7 of the 8 bytes; a Uint16 never needs more
  // digits.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(status));
  const char* words = "failure";
  if (status == 0x0000) words = "success";
  else if (status == 0x0122) words = "SOP class not supported";
  else if (status == 0x0124) words = "not authorized";
  else if (status == 0x0211) words = "unrecognized operation";
  else if (status == 0x0210) words = "duplicate invocation";
  else if (status == 0xA801) words = "move destination unknown";
  else if ((status & 0xFF00) == 0xA700) words = "out of resources";
  else if ((status & 0xFF00) == 0xA900) words = "data set does not match SOP class";
  else if ((status & 0xF000) == 0xC000) words = "cannot understand, or unable to process";
  else if ((status & 0xF000) == 0xB000) words = "warning";
  else if (status == 0xFE00) words = "cancelled";
  else if (status == 0xFF00 || status == 0xFF01) words = "pending";
  return std::string(hex) + " (" + words + ")";
}

}  // namespace motion
