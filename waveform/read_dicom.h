#pragma once

#include <functional>
#include <string>
#include <utility>

#include "waveform/raw_matrix.h"
#include "waveform/waveform_records.h"

namespace motion {

// Which channels of the first multiplex group to read the samples of, by their definitions.
using channel_filter = std::function<bool(const channel_definition&)>;

// Reads the DICOM Part 10 file at `path` and closes it: its WaveformSequence and the raw sample
// matrix of the sequence's first item (multiplex group 0), with the columns of the channels that
// `read_channel` accepts, or of every channel if it is empty. Files without the 128-byte preamble
// and "DICM" prefix are refused. Every failure throws export_error naming the file and what is
// wrong.
std::pair<waveform_sequence, raw_matrix> read_dicom(const std::string& path,
                                                    const channel_filter& read_channel = {});

}  // namespace motion
