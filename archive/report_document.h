#pragma once

#include <string>
#include <vector>

namespace motion {

// What the session report is filed as in an archive: the PDF the run wrote, the recordings it was
// made from, and where the DICOM file goes.
struct report_document_job {
  std::vector<std::string> recordings;  // UTF-8 paths, as chosen
  std::string pdf_file;                 // the session report, complete
  std::string dicom_file;               // UTF-8, the DICOM file to write
  std::string version;                  // the tool's, written as SoftwareVersions
  std::string shown_as;                 // how messages name the DICOM file (empty: by its path)
  // The session report's bytes as they were written, where the caller holds them: the document
  // is then that page whatever the file holds now. Empty: read from pdf_file.
  std::string pdf_bytes = {};
};

// Writes the session report as a DICOM Encapsulated PDF (a DICOM file with its preamble and file
// meta information, explicit VR little endian) in a series of its own, under the patient and in
// the study of the recordings: their Patient and General Study attributes are copied byte for
// byte, with their Specific Character Set, from the recording of the latest study (by StudyDate
// and StudyTime). The document refers
// to every recording. Written through a temporary file in the DICOM file's folder that replaces
// any file there only when it is complete. Throws export_error naming the recording or the DICOM
// file and what keeps the document from being filed: recordings of several patients, a recording
// without PatientID or StudyInstanceUID, one that cannot be read, a file that cannot be written.
void write_report_document(const report_document_job& job);

}  // namespace motion
