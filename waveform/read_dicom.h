#pragma once

#include <string>
#include <utility>

#include "waveform/raw_matrix.h"
#include "waveform/waveform_records.h"

namespace motion {

// Reads the DICOM Part 10 file at `path` whole into memory and closes it: its WaveformSequence and
// the raw sample matrix of the sequence's first item (multiplex group 0). Files without the
// 128-byte preamble and "DICM" prefix are refused. Every failure throws export_error naming the
// file and what is wrong.
std::pair<waveform_sequence, raw_matrix> read_dicom(const std::string& path);

}  // namespace motion
