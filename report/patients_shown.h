#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "waveform/recording_identity.h"

namespace motion {

// Whom the window's recordings are of, as its title and its warning say it.

// `title` with the patient's name and ID before it ("YAMADA, Tarou (山田 太郎) · ID 12345 —
// <title>", the ID's issuer after it where recorded: "ID 12345 (issuer: HOSP-A)"), leaving out
// what is not recorded; with several patients, how many there are instead;
// `title` alone without identifiers.
QString title_with_patient(const std::vector<patient_files>& patients, const QString& title);

// With more than one patient: "Recordings of N different patients" and a line for each patient
// (name, ID) with the names of their files. Empty for one patient or none.
QString several_patients_warning(const std::vector<patient_files>& patients);

// Recordings given more than once (the same SOPInstanceUID; for files without one, the same bytes:
// `checksum_of(k)` gives the SHA-256 of file k, asked only for those files), one line each: "The
// same recording is included twice: NAME (SOPInstanceUID …)", "three times", and with the names
// of all its copies where they differ. Empty when every recording is given once.
QStringList repeated_recordings_warning(const std::vector<recording_identity>& identities,
                                        const std::function<std::string(std::size_t)>& checksum_of);

}  // namespace motion
