#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "waveform/recording_identity.h"

namespace motion {

// What a page shows where a file has no value: never a blank, never a guess.
inline constexpr std::string_view not_recorded = "not recorded";

// One labelled line of the report's header.
struct report_field {
  std::string label;
  std::string value;
};

// What the session is: `rows` samples of the combined table at `rate` (the first file's
// SamplingFrequency) from `recordings` files.
struct session_extent {
  std::size_t rows = 0;
  double rate = 0;
  std::size_t recordings = 0;
};

// The header's fields in the order the page shows them, each value from `first` (the first chosen
// file) or `not_recorded` where it is absent or empty: patient, study, recording, device and
// institution.
std::vector<report_field> patient_fields(const recording_identity& first);
// The study the report is filed in (`filed_in` is of the recording filing_study_recording
// chooses), and that its DICOM copy is filed there; where the recordings are of `studies` studies
// (more than one), which of them it is and that each recording's is named over its figures.
std::vector<report_field> study_fields(const recording_identity& filed_in, std::size_t studies);
// With several recordings, the first's start and the session's duration say so.
std::vector<report_field> recording_fields(const recording_identity& first,
                                           const session_extent& session);
std::vector<report_field> device_fields(const recording_identity& first);

// In place of the patient and study fields where the recordings are of `patients` patients (more
// than one): each field says so, naming none of them.
std::vector<report_field> several_patients_fields(std::size_t patients);

// How many studies the recordings are of: told apart by StudyInstanceUID, or where a recording has
// none, by its study's date, time, accession number and description.
std::size_t study_count(const std::vector<recording_identity>& identities);

// What the heading of a recording's figures says after its name: when it started and, where the
// recordings are of several studies, its study: ", started 2026-12-01 09:35:12; study of
// 2026-12-01 09:30:15, accession number ACC-778, Radiotherapy fraction 3".
std::string recording_heading_details(const recording_identity& identity, bool with_study);

// The patient's name as the page shows it: "FAMILY, Given Middle" and, where there is one, the
// ideographic group beside it.
std::string patient_name_for_page(const recording_identity& identity);

// A duration of whole seconds as h:mm:ss ("0:03:00", "1:00:00"); rounded to the second.
std::string duration_text(double seconds);

}  // namespace motion
