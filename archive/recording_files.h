#pragma once

#include <string>

namespace motion {

// The patient ID as a folder's name on every system: characters a file name cannot hold (path
// separators, : * ? " < > |, control characters) become '_', trailing dots and spaces go, and a
// name Windows keeps for devices (CON, NUL, COM1...) gets a '_' before it. Never empty, "." or
// "..".
std::string folder_name_for_patient(const std::string& patient_id);

// What keeps the recordings of `patient_id` from being fetched into `folder` (empty if nothing
// does), found before the archive is asked: their patient's folder in it, made when the first
// recording comes, tried as folder_destination_fault_of tries a folder. In words, to follow the
// folder's name: `no file can be created in the folder "/data" (Permission denied)`.
std::string fetch_folder_fault(const std::string& folder, const std::string& patient_id);

// A fetched recording's file name: its start as YYYYMMDD-HHMMSS (as far as it is known,
// "unknown" if not at all), '_', its SOP instance UID, ".dcm". `recording_start` is as
// archived_recording holds it ("YYYY-MM-DD HH:MM:SS", perhaps with " +HHMM" after it).
std::string recording_file_name(const std::string& recording_start,
                                const std::string& sop_instance_uid);

// Where a recording is written while it arrives, in its patient's folder: a name that
// recording_file_name never gives, so an interrupted fetch leaves nothing that looks whole.
std::string partial_file_name(const std::string& sop_instance_uid);

// Whether `uid` is a UID as DICOM writes them (digits and dots, at most 64), and so safe in a
// file name.
bool is_uid(const std::string& uid);

}  // namespace motion
