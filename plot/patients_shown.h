#pragma once

#include <QString>
#include <vector>

#include "waveform/recording_identity.h"

namespace motion {

// Whom the window's recordings are of, as its title and its warning say it.

// `title` with the patient's name and ID before it ("YAMADA, Tarou (山田 太郎) · ID 12345 —
// <title>"), leaving out what is not recorded; with several patients, how many there are instead;
// `title` alone without identifiers.
QString title_with_patient(const std::vector<patient_files>& patients, const QString& title);

// With more than one patient: "Recordings of N different patients" and a line for each patient
// (name, ID) with the names of their files. Empty for one patient or none.
QString several_patients_warning(const std::vector<patient_files>& patients);

}  // namespace motion
