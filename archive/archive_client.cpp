/*
 * Talks to the archive for two jobs, an echo that tests the connection and the storing of one
 * file, and words where a stored file went. Both jobs take the same path: propose a presentation
 * context, open the association, send on the accepted context, close. The contexts must be added
 * before open(), since they are negotiated while the association is set up.
 */
#include "archive/archive_client.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include "archive/archive_scu.h"
#include "archive/dcmtk_file_name.h"
#include "dicom_text/dicom_date_time.h"

namespace motion {

// Strips blanks at both ends only: "  12 34\n" gives "12 34", from index 2 to 6. Text of nothing
// but blanks gives an empty string.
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

filed_document store_into_archive(const archive_settings& archive, const std::string& dicom_file,
                                  const std::string& shown_as) {
  const std::string named = shown_as.empty() ? dicom_file : shown_as;
  DcmFileFormat file;
  if (file.loadFile(dcmtk_file_name(dicom_file)).bad())
    throw archive_error(named + ": cannot be read as a DICOM file to file in the archive");
  DcmDataset& data = *file.getDataset();
  OFString sop_class, study_date, accession;
  // The results are not checked: a date or accession number the file lacks stays empty, which
  // filed_where puts into words.
  data.findAndGetOFString(DCM_SOPClassUID, sop_class);
  data.findAndGetOFString(DCM_StudyDate, study_date);
  data.findAndGetOFString(DCM_AccessionNumber, accession);
  archive_scu scu(archive);
  scu.addPresentationContext(sop_class, proposed_transfer_syntaxes());
  scu.open();
  const T_ASC_PresentationContextID context =
      scu.context_for(sop_class.c_str(), "the storage (C-STORE) of " + named);
  Uint16 status = 0;
  // `sent` tells whether the exchange worked, `status` what the archive decided; a refusal can
  // arrive in a perfectly good exchange, so both are checked.
  const OFCondition sent = scu.sendSTORERequest(context, "", &data, status);
  if (sent.bad()) scu.fail("storing " + named, sent);
  scu.close();
  // Zero is success and 0xBxxx a warning with the file stored: 0xB007 passes, while 0xA700 masks
  // to 0xA000 and throws.
  if (status != 0x0000 && (status & 0xF000) != 0xB000)
    throw archive_error(archive_label(archive) + " refused " + named + ": status " +
                        status_in_words(status));
  // Taken from the file that was sent, not from an answer of the archive.
  return {study_date.c_str(), accession.c_str()};
}

std::string filed_where(const archive_settings& archive, const filed_document& filed) {
  return "in " + archive.name + ", study " +
         (filed.study_date.empty() ? "date not recorded" : readable_date(filed.study_date)) + " " +
         (filed.accession_number.empty() ? "(no accession number)" : filed.accession_number);
}

}  // namespace motion
