#pragma once

#include <string>
#include <vector>

namespace motion {

// What a recording's data set says about whom and what it shows, each value decoded to UTF-8 by
// its Specific Character Set; empty where the attribute is absent or empty (a page that prints
// these says "not recorded" for those; that text is the page's business, not this record's).
struct recording_identity {
  std::string file;                      // the path as chosen
  std::string patient_name;              // alphabetic group for people: "FAMILY, Given Middle"
  std::string patient_name_ideographic;  // ideographic group, where there is one
  std::string patient_id, issuer_of_patient_id;
  std::string patient_birth_date;  // YYYY-MM-DD where the DA value is valid, else as stored
  std::string patient_sex;
  std::string study_date, study_time;  // YYYY-MM-DD, HH:MM:SS (fraction dropped)
  std::string study_description, accession_number;
  std::string study_instance_uid;
  std::string study_moment;  // StudyDate and StudyTime as stored, to compare (filing_study.h)
  // AcquisitionDateTime, else ContentDate with ContentTime, as "YYYY-MM-DD HH:MM:SS" with
  // TimezoneOffsetFromUTC (or the DT value's own offset) appended as "+HHMM" where present.
  std::string recording_start;
  std::string manufacturer, manufacturer_model_name, device_serial_number, software_versions;
  std::string institution_name, sop_instance_uid;
  // Decoded values as stored, to tell patients apart: PatientID and PatientName (whole PN value).
  std::string patient_id_as_stored, patient_name_as_stored;
  bool replaced_characters = false;  // some value had bytes that could not be decoded (U+FFFD)
};

// Reads the identifiers of one DICOM file (only the data set's header: not its waveform data).
// Throws export_error naming the file where it cannot be read.
recording_identity read_recording_identity(const std::string& path);

// The patient's name as people read it: the alphabetic group, with the ideographic one after it
// in brackets where there are both ("YAMADA, Tarou (山田 太郎)"); either alone; empty if none.
std::string patient_name_for_people(const recording_identity& identity);

// The chosen files grouped by patient (same PatientID and same PatientName, decoded), groups in
// the order of their first file. More than one group: the files are of several patients.
struct patient_files {
  std::string patient_name, patient_id;  // of the group's first file: for people, and decoded
  std::vector<std::string> files;
};
std::vector<patient_files> patients_of(const std::vector<recording_identity>& identities);

}  // namespace motion
