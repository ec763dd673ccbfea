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
std::vector<report_field> study_fields(const recording_identity& first);
std::vector<report_field> recording_fields(const recording_identity& first,
                                           const session_extent& session);
std::vector<report_field> device_fields(const recording_identity& first);

// In place of the patient and study fields where the recordings are of `patients` patients (more
// than one): each field says so, naming none of them.
std::vector<report_field> several_patients_fields(std::size_t patients);

// The patient's name as the page shows it: "FAMILY, Given Middle" and, where there is one, the
// ideographic group beside it.
std::string patient_name_for_page(const recording_identity& identity);

// A duration of whole seconds as h:mm:ss ("0:03:00", "1:00:00"); rounded to the second.
std::string duration_text(double seconds);

}  // namespace motion
