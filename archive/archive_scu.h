#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scu.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/site_config.h"

class DcmTLSTransportLayer;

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

  const archive_settings& settings() const { return archive_; }
  // The accepted context for `sop_class`; throws archive_error naming `what` if there is none.
  T_ASC_PresentationContextID context_for(const std::string& sop_class, const std::string& what);
  // The message for a failed exchange while `doing` ("asking for the studies"), from DCMTK's
  // condition: a timeout, a closed connection, or DCMTK's words.
  [[noreturn]] void fail(const std::string& doing, const OFCondition& condition);

 private:
  void use_tls();
  std::string connection_failure(const OFCondition& condition) const;

  archive_settings archive_;
  std::unique_ptr<DcmTLSTransportLayer> tls_;
};

}  // namespace motion

namespace motion {

// A DIMSE status as "0xA700 (out of resources)": its code in hex and its meaning in words.
std::string status_in_words(Uint16 status);

}  // namespace motion
