#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scu.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/connection_layer.h"
#include "archive/site_config.h"

namespace motion {

// "the archive NAME", as every message about it begins.
std::string archive_label(const archive_settings& archive);

// The waveform storage classes, the only recordings this tool asks an archive for.
const std::vector<std::string>& waveform_storage_classes();
bool is_waveform_storage_class(const std::string& sop_class_uid);

// The transfer syntaxes proposed for every context: explicit and implicit little endian, and the
// deflated one waveform files are sometimes stored in.
OFList<OFString> proposed_transfer_syntaxes();

// DCMTK's logging is switched off: it would print patient identifiers and DCMTK's own words
// where this tool prints its own message.
void silence_dcmtk_logging();

// Readies a TLS layer for the archive: the BCP 195 profile, its certificate verified against
// ca_file, ours (certificate_file, key_file) shown where configured; a peer without a
// certificate is refused. Throws archive_error naming the configuration's file, section and key.
void set_up_tls(tls_layer& layer, const archive_settings& archive);

// Whether the PEM certificate in `certificate_file` is limited by an extended key usage that
// leaves out TLS servers (serverAuth): such a certificate cannot be shown by a service of ours
// that the archive connects to. False for a file that cannot be read as one.
bool lacks_server_auth(const std::string& certificate_file);

// A DICOM association with one archive of the site's configuration: its AE titles, its
// timeouts on connecting, negotiating and every answer, and TLS when the archive asks for it.
// What fails becomes an archive_error that says what happened in the user's words.
class archive_scu : public DcmSCU {
 public:
  explicit archive_scu(const archive_settings& archive);
  ~archive_scu() override;
  archive_scu(const archive_scu&) = delete;
  archive_scu& operator=(const archive_scu&) = delete;

  // Connects and negotiates the contexts added before; throws archive_error when it fails.
  void open();
  // Releases the association; an archive that does not answer the release is left.
  void close();
  // From another thread: ends the connection at once, so that whatever waits on it fails.
  void cut();
  bool was_cut() const;

  const archive_settings& settings() const { return archive_; }
  // The accepted context for `sop_class`; throws archive_error naming `what` if there is none.
  T_ASC_PresentationContextID context_for(const std::string& sop_class, const std::string& what);
  // The message for a failed exchange while `doing` ("asking for the studies"), from DCMTK's
  // condition: a timeout, a closed connection, or DCMTK's words.
  [[noreturn]] void fail(const std::string& doing, const OFCondition& condition);

 private:
  void use_tls();
  // Aborts the association without waiting for the archive to close the connection.
  void abort();
  std::string connection_failure(const OFCondition& condition) const;

  archive_settings archive_;
  connection_watch watch_;
  std::unique_ptr<tls_layer> tls_;
  std::unique_ptr<plain_layer> plain_;
};

}  // namespace motion

namespace motion {

// A DIMSE status as "0xA700 (out of resources)": its code in hex and its meaning in words.
std::string status_in_words(Uint16 status);

}  // namespace motion
