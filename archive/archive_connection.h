#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/site_config.h"

namespace motion {

// What is asked of the archive: one patient's waveform recordings, optionally within a date range
// (YYYYMMDD, either end open) and one study.
struct recording_query {
  std::string patient_id;  // exact; a pattern character (* ? \) is refused before anything is asked
  std::string from_date;
  std::string to_date;
  std::string study_uid;
};

// One waveform recording the archive holds, as --list prints it (the first seven fields, in this
// order) plus what fetching and filing need.
struct archived_recording {
  std::string patient_id;
  std::string issuer_of_patient_id;  // as the archive answered it; empty where it did not say
  std::string patient_name;          // decoded as on the report
  std::string study_date;
  std::string study_description;
  std::string series_description;
  std::string recording_start;  // AcquisitionDateTime, else ContentDate with ContentTime
  std::string sop_instance_uid;
  std::string sop_class_uid;
  std::string study_instance_uid;
  std::string series_instance_uid;
  long series_number = 0;    // SeriesNumber and InstanceNumber, 0 where not given: the order of
  long instance_number = 0;  // recordings that start at the same time
};

// The patient ID as the archive is asked for it: the spaces at either end dropped, as they are
// not significant in a Long String (LO) such as PatientID, with the tabs and line breaks a pasted
// ID may bring (LO holds no control characters). The command line and the archive window both
// take what was typed through it.
std::string patient_id_as_asked(const std::string& typed);

// Throws archive_error when `patient_id` holds a character the archive would read as a pattern.
void refuse_patient_pattern(const std::string& patient_id);

// Set by another thread to stop a search or a fetch: a fetch's archive is sent C-CANCEL, nothing
// half-written stays.
using cancel_flag = std::atomic<bool>;

// Called once per recording when its file is whole: its index in `recordings` and its path.
using fetch_progress = std::function<void(std::size_t index, const std::string& path)>;

// Where a document stored into an archive is filed, as its users find it there: the date of
// its study (DA, as stored) and the study's accession number, each empty where the document has
// none.
struct filed_document {
  std::string study_date;
  std::string accession_number;
};

// One archive as the front ends reach it: the window, the command line, the archive run and the
// filing of reports see only this, never how it is spoken to. Each protocol of the archives file
// is one class under it (DICOM's network services, DIMSE, is dimse_archive); a fake of it serves
// the front ends' tests. Every call blocks until answered, may run on any thread, and throws
// archive_error saying what failed, in the words the user reads.
class archive_connection {
 public:
  virtual ~archive_connection() = default;

  // The archive's section of the archives file: its name for messages.
  virtual const archive_settings& settings() const = 0;

  // Connects and says what it found, for the administrator: one or more lines of text.
  virtual std::string check() = 0;

  // The patient's waveform recordings, in the order of their recording start, then of their
  // series and instance numbers. An answer naming another patient is refused. A cancelled search
  // throws archive_error("... cancelled").
  virtual std::vector<archived_recording> find(const recording_query& query,
                                               const cancel_flag* cancel = nullptr) = 0;

  // Fetches `recordings` (all of one patient, as find returned them) into
  // `folder`/<patient ID made safe>/, each written whole before `progress` names it; returns the
  // paths in the order of `recordings`, filling in a recording_start the archive did not give.
  // A failed or cancelled fetch leaves no half-written file.
  virtual std::vector<std::string> fetch(std::vector<archived_recording>& recordings,
                                         const std::string& folder, const fetch_progress& progress,
                                         const cancel_flag* cancel = nullptr) = 0;

  // Stores a DICOM file into the archive and says what it is filed under; `shown_as` names the
  // file in messages instead of its path.
  virtual filed_document store(const std::string& dicom_file, const std::string& shown_as = {}) = 0;
};

// The connection the archive's section asks for by its protocol key.
std::unique_ptr<archive_connection> open_archive(const archive_settings& archive);

// How a front end opens its archives: open_archive, or a test's fake.
using archive_opener =
    std::function<std::unique_ptr<archive_connection>(const archive_settings& archive)>;

// "in PACS, study 2024-03-05 A-7731": where a filed document is, after the archive's name; "date
// not recorded" or "no accession number" where the document has none.
std::string filed_where(const archive_settings& archive, const filed_document& filed);

}  // namespace motion
