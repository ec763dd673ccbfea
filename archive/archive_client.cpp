#include "archive/archive_client.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include "archive/archive_scu.h"
#include "archive/dcmtk_file_name.h"

namespace motion {

std::string patient_id_as_asked(const std::string& typed) {
  constexpr const char* padding = " \t\r\n\v\f";
  const auto first = typed.find_first_not_of(padding);
  if (first == std::string::npos) return {};
  return typed.substr(first, typed.find_last_not_of(padding) - first + 1);
}

std::string check_archive(const archive_settings& archive) {
  archive_scu scu(archive);
  scu.addPresentationContext(UID_VerificationSOPClass, proposed_transfer_syntaxes());
  scu.open();
  const OFCondition echoed =
      scu.sendECHORequest(scu.context_for(UID_VerificationSOPClass, "C-ECHO"));
  if (echoed.bad()) scu.fail("answering the echo (C-ECHO)", echoed);
  scu.close();
  return archive_label(archive) + " (" + archive.source_file + ")\n" + "  host " + archive.host +
         ", port " + std::to_string(archive.port) + "\n" + "  its AE title \"" + archive.called_ae +
         "\", ours \"" + archive.calling_ae + "\"\n" + "  " +
         (archive.tls ? "TLS, its certificate verified against " + archive.ca_file
                      : std::string("no TLS")) +
         "\n" + "  the echo (C-ECHO) succeeded\n";
}

void store_into_archive(const archive_settings& archive, const std::string& dicom_file) {
  DcmFileFormat file;
  if (file.loadFile(dcmtk_file_name(dicom_file)).bad())
    throw archive_error(dicom_file + ": cannot be read as a DICOM file to file in the archive");
  OFString sop_class;
  file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sop_class);
  archive_scu scu(archive);
  scu.addPresentationContext(sop_class, proposed_transfer_syntaxes());
  scu.open();
  const T_ASC_PresentationContextID context =
      scu.context_for(sop_class.c_str(), "the storage (C-STORE) of " + dicom_file);
  Uint16 status = 0;
  const OFCondition sent = scu.sendSTORERequest(context, "", file.getDataset(), status);
  if (sent.bad()) scu.fail("storing " + dicom_file, sent);
  scu.close();
  if (status != 0x0000 && (status & 0xF000) != 0xB000)
    throw archive_error(archive_label(archive) + " refused " + dicom_file + ": status " +
                        status_in_words(status));
}

}  // namespace motion
