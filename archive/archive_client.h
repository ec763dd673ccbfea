#pragma once

#include <atomic>
#include <functional>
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

// Connects (C-ECHO) and says what it found, for the administrator: one or more lines of text.
// Throws archive_error saying what failed (connection, TLS, association, echo).
std::string check_archive(const archive_settings& archive);

// Set by another thread to stop a search or a fetch: a fetch's archive is sent C-CANCEL, nothing
// half-written stays.
using cancel_flag = std::atomic<bool>;

// The patient's waveform recordings (Study Root: studies by patient ID and date range, then their
// series and instances, waveform storage classes only), in the order of their recording start,
// then of their series and instance numbers.
// An answer naming another patient is an archive_error: another PatientID, or the same ID of
// another IssuerOfPatientID than the first answer that names one (an ID is unique only within its
// issuer). A cancelled search throws archive_error("... cancelled"), its association cut where the
// archive does not answer.
std::vector<archived_recording> find_recordings(const archive_settings& archive,
                                                const recording_query& query,
                                                const cancel_flag* cancel = nullptr);

// Called once per recording when its file is whole: its index in `recordings` and its path.
using fetch_progress = std::function<void(std::size_t index, const std::string& path)>;

// Fetches `recordings` (all of one patient, as find_recordings returned them) into
// `folder`/<patient ID made safe>/, each named after its recording start and SOP instance UID,
// written under a temporary name and renamed when whole; one already there with the same SOP
// instance UID and the same bytes is not fetched again. Returns the paths in the order of
// `recordings`; a recording_start the archive did not give is filled in from the file. A
// cancelled fetch throws archive_error("... cancelled"); a failed or cancelled one leaves no
// temporary file. A recording of another patient than asked is refused and nothing of it kept.
std::vector<std::string> fetch_recordings(const archive_settings& archive,
                                          std::vector<archived_recording>& recordings,
                                          const std::string& folder, const fetch_progress& progress,
                                          const cancel_flag* cancel = nullptr);

// Where a document stored into an archive is filed, as its users find it there: the date of
// its study (DA, as stored) and the study's accession number, each empty where the document has
// none.
struct filed_document {
  std::string study_date;
  std::string accession_number;
};

// Stores a DICOM file into the archive (C-STORE) and waits for its status; what it is filed
// under. Throws archive_error naming the archive, the file and the status when it is refused or
// fails; `shown_as` names the file there instead of its path (a file made for the store alone,
// gone by the time the message is read).
filed_document store_into_archive(const archive_settings& archive, const std::string& dicom_file,
                                  const std::string& shown_as = {});

// "in PACS, study 2024-03-05 A-7731": where a filed document is, after the archive's name; "date
// not recorded" or "no accession number" where the document has none.
std::string filed_where(const archive_settings& archive, const filed_document& filed);

}  // namespace motion
