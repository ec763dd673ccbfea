#include "session/report_filing.h"

#include <utility>

#include "archive/archive_connection.h"
#include "archive/report_document.h"
#include "files/file_name.h"
#include "report/report_fields.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

std::string or_not_recorded(const std::string& value) {
  return value.empty() ? std::string(not_recorded) : value;
}

// The patient as the document names them: what the archive files it under.
std::string patient_words(const recording_identity& document) {
  std::string words = or_not_recorded(patient_name_for_people(document)) + " - ID " +
                      or_not_recorded(document.patient_id);
  if (!document.issuer_of_patient_id.empty())
    words += " (issuer " + document.issuer_of_patient_id + ")";
  return words;
}

// The study as the document names it: its date and time, accession number and description.
std::string study_words(const recording_identity& document) {
  std::string when = document.study_date;
  if (!document.study_time.empty()) when += (when.empty() ? "" : " ") + document.study_time;
  return or_not_recorded(when) + " - accession number " +
         or_not_recorded(document.accession_number) + " - " +
         (document.study_description.empty() ? "no description"
                                             : "\"" + document.study_description + "\"");
}

// Every report document names the version of the tool that made it.
void write_document(report_document_job job) {
  job.version = MOTION_EXPORT_VERSION;
  write_report_document(job);
}

}  // namespace

std::string report_document_path(const std::string& pdf) { return with_extension(pdf, ".dcm"); }

report_for_filing make_report_for_filing(const std::string& pdf, const std::string& pdf_bytes,
                                         const std::vector<std::string>& recording_files) {
  report_document_job job;
  job.recordings = recording_files;
  job.pdf_file = pdf;
  job.pdf_bytes = pdf_bytes;
  job.dicom_file = report_document_path(pdf);
  write_document(job);
  // Read back from the document: the user confirms what the archive will be given.
  const recording_identity document = read_recording_identity(job.dicom_file);
  return {job.dicom_file, patient_words(document), study_words(document)};
}

void file_report_in_archive(archive_connection& archive, const report_for_filing& report) {
  archive.store(report.dicom_file);
}

void write_report_for_filing(const std::vector<std::string>& recordings, const std::string& pdf,
                             const std::string& dicom_file, const std::string& shown_as) {
  report_document_job job;
  job.recordings = recordings;
  job.pdf_file = pdf;
  job.dicom_file = dicom_file;
  job.shown_as = shown_as;
  write_document(std::move(job));
}

std::string file_report_document(archive_connection& archive, const std::string& dicom_file,
                                 const std::string& shown_as) {
  return "Filed - " + filed_where(archive.settings(), archive.store(dicom_file, shown_as));
}

}  // namespace motion
