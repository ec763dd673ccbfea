#pragma once

#include <string>
#include <vector>

#include "archive/archive_connection.h"
#include "archive/site_config.h"

// The DICOM network client (DIMSE) under dimse_archive, the archive connection of
// protocol = dicom. Only that class, and the tests of the network code against a real archive,
// call these directly.
namespace motion {

// Connects (C-ECHO) and says what it found, for the administrator: one or more lines of text.
// Throws archive_error saying what failed (connection, TLS, association, echo).
std::string check_archive(const archive_settings& archive);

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

// Stores a DICOM file into the archive (C-STORE) and waits for its status; what it is filed
// under. Throws archive_error naming the archive, the file and the status when it is refused or
// fails; `shown_as` names the file there instead of its path (a file made for the store alone,
// gone by the time the message is read).
filed_document store_into_archive(const archive_settings& archive, const std::string& dicom_file,
                                  const std::string& shown_as = {});

}  // namespace motion
